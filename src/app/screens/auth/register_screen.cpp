/*
 * Turns an invitation code into an account. Construction draws the screen at once and starts two
 * independent tasks: one prepares the onboarding steps, the other, _check(), looks up the code and
 * fills either _invitation or _invitationError. build() picks the page from those members, in the
 * order error, progress, terms, profile. _submit() then sends the profile with the same code. The
 * handlers work by changing members and calling render(), and after a wait they touch members only
 * if the screen still exists.
 */
#include "screens/auth/register_screen.h"

#include "api/api_exception.h"
#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/auth/auth_state.h"
#include "screens/auth/form_parts.h"
#include "screens/auth/profile_rules.h"
#include "screens/onboarding/step_page.h"
#include "screens/terms/terms_parts.h"
#include "screens/terms/terms_screen.h"
#include "toolkit/router.h"
#include "widgets/auth_scaffold.h"
#include "widgets/buttons.h"
#include "widgets/text_label.h"
#include "api/json.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

Q_LOGGING_CATEGORY(lcRegister, "velmora.screens.register")

namespace {

// A missing key and a value that is not a string both give an empty text, so an incomplete
// invitation record leaves a blank on the page instead of throwing from get().
QString recordText(const Json &record, const char *key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? toQString(found->get<std::string>()) : QString();
}

} // namespace

RegisterScreen::RegisterScreen(AuthState &state, toolkit::Router &router, QString code, QWidget *parent)
    : RebuiltScreen(state, parent), _router(router), _code(std::move(code)) {
    render();
    QPointer<RegisterScreen> self(this);
    // The zero timer puts this off until the event loop runs again, so the constructor finishes
    // first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            runDetached(self->state().prepareOnboarding(true), lcRegister(), "onboarding: ");
    });
    runDetached(_check(), lcRegister(), "invitation: ");
}

QCoro::Task<> RegisterScreen::_check() {
    // The screen can be destroyed while the request runs; self then turns null, and using any
    // member after the wait would read freed memory.
    QPointer<RegisterScreen> self(this);
    AuthState &state = this->state();
    const QString code = _code;
    try {
        Json record = co_await state.checkInvitation(code);
        if (!self)
            co_return;
        _invitation = std::move(record);
    } catch (const std::exception &failure) {
        if (!self)
            co_return;
        _invitationError = l10n::trError(QLocale(state.language()), failure);
    }
    // Both outcomes come here with exactly one of the two optionals set, which ends the progress
    // page.
    render();
}

QCoro::Task<> RegisterScreen::_submit() {
    // A profile refused by the local rules never reaches the service. A refusal without a
    // messageKey leaves the form's error line empty and shows up through the field errors alone.
    if (const auto refusal = profileRefusal(_profile)) {
        _showFieldErrors = true;
        _error.reset();
        if (refusal->messageKey)
            _error = text(*refusal->messageKey);
        render();
        co_return;
    }
    QPointer<RegisterScreen> self(this);
    AuthState &state = this->state();
    _busy = true;
    _error.reset();
    render();
    // The arguments live in the coroutine's own frame, so the call does not depend on the screen
    // staying alive.
    const ProfileTexts profile = _profile;
    const QString code = _code;
    // No phone rule here: the service decides.
    const QString phone = enteredPhone(profile.phone);
    try {
        co_await state.registerInvited(code, profile.username, profile.displayName, profile.password, phone);
    } catch (const ApiException &refusal) {
        if (self) {
            // This refusal is shown at the fields; _error was reset before the call and stays
            // empty.
            if (refusal.error == u"invalid_username")
                _showFieldErrors = true;
            else
                _error = l10n::trError(QLocale(state.language()), refusal);
        }
    } catch (const std::exception &failure) {
        if (self)
            _error = l10n::trError(QLocale(state.language()), failure);
    }
    // Success passes here too: if the screen still exists, its controls must be freed again.
    if (self) {
        _busy = false;
        render();
    }
}

QWidget *RegisterScreen::build() {
    const auto tr = [this](const char *key) { return text(QString::fromLatin1(key)); };
    // The error is tested first, because after a failed check _invitation stays empty and the
    // progress page would otherwise show for good.
    if (_invitationError) {
        QLabel *failure = plainTextLabel(*_invitationError, TextStyle::bodyMedium, ColorRole::error);
        failure->setObjectName(QStringLiteral("register-error"));
        KitButton *toLogin = makeLinkButton(tr("back_to_login"), QStringLiteral("register-back-to-login"));
        connect(toLogin, &QAbstractButton::clicked, this, [this] { _router.go(QStringLiteral("/login")); });
        return new AuthScaffold(tr("register_title"), {failure, toLogin}, false);
    }
    if (!_invitation) {
        auto *blank = new QWidget;
        auto *layout = new QVBoxLayout(blank);
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("register-progress"));
        // An empty range makes the bar a moving indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(160);
        layout->addWidget(progress, 0, Qt::AlignCenter);
        return blank;
    }
    const AuthState::Steps steps = state().onboardingSteps(true);
    if (steps.terms && !_termsAccepted) {
        return termsStep(
            state(), steps.total, [this] { _router.go(QStringLiteral("/login")); },
            [this] {
                _termsAccepted = true;
                render();
            },
            [this] { _router.go(QStringLiteral("/login")); }, roomy(this));
    }
    const auto submit = [this] { runDetached(_submit(), lcRegister(), "registration: "); };
    auto *create = new BusyButton(tr("create_account"), QStringLiteral("register-create"));
    // The button itself is not marked busy, it is only disabled; the page shows the wait through
    // spec.busy.
    create->setBusy(false, !_busy);
    connect(create, &BusyButton::clicked, this, submit);

    StepSpec spec;
    spec.language = state().language();
    // With terms, they are step 1 and the profile is step 2; without them the profile is step 1.
    spec.number = steps.terms ? 2 : 1;
    spec.total = steps.total;
    spec.icon = QStringLiteral("person");
    spec.title = tr("onb_profile_title");
    spec.lead = text(QStringLiteral("register_invited_by"), {{QStringLiteral("name"), recordText(*_invitation, "inviter_name")}});
    spec.body = {emailConfirmedRow(state().language(), recordText(*_invitation, "email")),
                 new ProfileFields(state().language(), _profile, submit, _showFieldErrors),
                 makeFormError(_error.value_or(QString()))};
    // The form error has to stay last in spec.body, since the widget to reveal is taken from the
    // end.
    if (_error)
        spec.reveal = spec.body.last();
    spec.actions = {create};
    spec.onBack = [this, terms = steps.terms] {
        if (terms) {
            // Withdrawing the acceptance is what brings the terms page back, as build() tests this
            // flag.
            _termsAccepted = false;
            render();
        } else {
            _router.go(QStringLiteral("/login"));
        }
    };
    spec.busy = _busy;
    auto *page = new StepPage(std::move(spec));
    page->setObjectName(QStringLiteral("profile"));
    return page;
}
