// The onboarding page: which step it shows, the frame, busy state and error
// line that every step shares, and moving on. The steps themselves live in
// onboarding_keys.cpp, onboarding_code.cpp and onboarding_late_steps.cpp.
#include "screens/onboarding/onboarding_page.h"

#include "api/detached.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "platform/passkey_exception.h"
#include "screens/auth/form_parts.h"
#include "screens/onboarding/onboarding_parts.h"
#include "screens/onboarding/step_page.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcOnboarding, "velmora.screens.onboarding")

OnboardingPage::OnboardingPage(AppState &state, QWidget *parent) : RebuiltView(parent), _state(state) {
    setObjectName(QStringLiteral("onboarding-page"));
    _shown = shown();
    connect(&state, &AppState::changed, this, &OnboardingPage::stateChanged);
    render();
}

OnboardingPage::~OnboardingPage() {
    // What was typed and the recovery key go with the page.
    if (_recoveryKey)
        _recoveryKey->fill(QChar(u'0'));
    for (QString *typed : {&_lastGroup, &_code, &_codeAgain, &_password, &_totpCode})
        typed->fill(QChar(u'0'));
}

QString OnboardingPage::language() const { return _state.locale(); }

QString OnboardingPage::text(const char *key) const { return l10n::trLang(_state.locale(), QString::fromLatin1(key)); }

OnboardingPage::Shown OnboardingPage::shown() const {
    Shown now;
    now.steps = _state.onboardingSteps();
    // Once onboarding has ended the page has nothing more to show.
    if (_state.needsOnboarding())
        now.step = _state.onboardingStep();
    if (_state.loggedIn())
        now.status = _state.e2ee().status();
    now.unconfirmed = _state.recoveryKeyUnconfirmed();
    now.password = _state.onboardingPassword().has_value();
    now.language = _state.locale();
    return now;
}

void OnboardingPage::stateChanged() {
    Shown now = shown();
    if (now == _shown)
        return;
    _shown = std::move(now);
    render();
}

void OnboardingPage::showEvent(QShowEvent *event) {
    RebuiltView::showEvent(event);
    // No step leads back to an earlier one.
    _back = toolkit::BackDispatcher::of(this).add([] { return true; }, toolkit::BackDispatcher::router + 1);
    if (_opened)
        return;
    _opened = true;
    // Decides, once the first frame is drawn, whether the passkey step applies.
    QTimer::singleShot(0, this, [this] { _state.detach(_state.prepareOnboarding(), "onboarding: "); });
}

void OnboardingPage::hideEvent(QHideEvent *event) {
    _back.reset();
    RebuiltView::hideEvent(event);
}

QWidget *OnboardingPage::build() {
    _shown = shown();
    if (!_shown.step)
        return centredProgress(QStringLiteral("onb-waiting"));
    switch (*_shown.step) {
    case OnboardingStep::keys:
        return _keys();
    case OnboardingStep::code:
        return _secretCode();
    case OnboardingStep::passkey:
        return _passkey();
    case OnboardingStep::totp:
        return _twoFactor();
    case OnboardingStep::terms:
    case OnboardingStep::email:
    case OnboardingStep::profile:
    case OnboardingStep::permissions:
        // Done on the sign-up screens, or never part of the list.
        break;
    }
    return centredProgress(QStringLiteral("onb-waiting"));
}

StepPage *OnboardingPage::_page(OnboardingStep step, StepSpec spec) {
    const qsizetype index = _shown.steps.indexOf(step);
    spec.language = _state.locale();
    spec.number = index < 0 ? 0 : int(index) + 1;
    spec.total = int(_shown.steps.size());
    spec.busy = _busy;

    auto *logout = new QToolButton;
    logout->setObjectName(QStringLiteral("onb-logout"));
    logout->setIcon(toolkit::icon(QStringLiteral("logout"), Theme::current().color(ColorRole::onSurfaceVariant), 20));
    logout->setIconSize({20, 20});
    logout->setAutoRaise(true);
    logout->setCursor(Qt::PointingHandCursor);
    logout->setToolTip(text("logout"));
    logout->setAccessibleName(text("logout"));
    logout->setEnabled(!_busy);
    connect(logout, &QToolButton::clicked, this, [this] { runDetached(confirmLogout(this), lcOnboarding(), "logout: "); });
    spec.trailing = logout;

    auto *page = new StepPage(std::move(spec));
    page->setObjectName(QStringLiteral("onb-step-") + onboardingStepName(step));
    return page;
}

QWidget *OnboardingPage::_card(const QList<QWidget *> &rows) {
    auto *card = new RoundedBox(RoundedBox::Look::card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    for (QWidget *row : rows)
        layout->addWidget(row);
    return card;
}

void OnboardingPage::_errors(StepSpec &spec) const {
    if (!_error)
        return;
    auto *line = plainTextLabel(*_error, TextStyle::bodyMedium, ColorRole::error);
    line->setObjectName(QStringLiteral("onb-error"));
    spec.body.append(line);
    spec.reveal = line;
}

void OnboardingPage::_run(std::function<QCoro::Task<>()> operation) {
    if (_busy)
        return;
    _busy = true;
    _error.reset();
    render();
    _state.detach(_running(std::move(operation)), "onboarding: ");
}

QCoro::Task<> OnboardingPage::_running(std::function<QCoro::Task<>()> operation) {
    QPointer<OnboardingPage> self(this);
    // The language the page speaks, set by the last drawing.
    const QLocale locale = this->locale();
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const PasskeyException &error) {
        // The user closed the system's passkey prompt: nothing to say.
        if (error.code != u"cancelled")
            failure = l10n::trError(locale, error);
    } catch (const std::exception &error) {
        failure = l10n::trError(locale, error);
    }
    if (!self)
        co_return;
    // An operation may have set the error line itself.
    if (failure)
        _error = failure;
    _busy = false;
    render();
}

void OnboardingPage::_skip(OnboardingStep step) {
    if (_error) {
        _error.reset();
        render();
    }
    // The state tells of the next step, or of the end, when it has recorded this one.
    _state.detach(_state.nextOnboardingStep(step), "onboarding: ");
}
