/*
 * Shows one of four views, chosen by setupViewFor() from the state: onboarding, the secret code,
 * waiting for approval, or the keys. As the state changes, refresh() compares a new snapshot with
 * the last and replaces the content only when they differ, so finishing a step moves the page on
 * without any explicit navigation. Creating keys and making a new recovery key both end in
 * _showNewKey(), which clears the mark of an unconfirmed recovery key only after the user has
 * confirmed it. The coroutines test a QPointer to the screen after a wait before they use the
 * screen again.
 */
#include "screens/encryption/e2ee_setup_screen.h"

#include "api/detached.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/encryption/e2ee_notice.h"
#include "screens/encryption/pair_code_view.h"
#include "screens/encryption/recovery_key_dialog.h"
#include "screens/encryption/setup_dialogs.h"
#include "screens/encryption/setup_parts.h"
#include "screens/lock/verify_identity.h"
#include "screens/onboarding/onboarding_page.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcSetupScreen, "velmora.screens.encryption.setup")

namespace {

QWidget *column(QMargins margins, int spacing) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return box;
}

// Works only for boxes whose layout is a QVBoxLayout, as column() makes them; with another layout
// the cast would give null.
void add(QWidget *box, QWidget *child, Qt::Alignment alignment = {}) {
    qobject_cast<QVBoxLayout *>(box->layout())->addWidget(child, 0, alignment);
}

QLabel *centred(QLabel *label) {
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

KitButton *filledButton(const QString &text, const QString &icon, const QString &key, bool enabled) {
    auto *button = new KitButton(text, KitButton::Style::filled);
    button->setObjectName(key);
    button->setLeadingIcon(icon);
    button->setEnabled(enabled);
    return button;
}

// The box of the linking steps: rounded, outlined, radius 16.
class OutlinedBox : public QWidget {
public:
    OutlinedBox() = default;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // A pen of width 1 is drawn centred on its path, so the path is moved in by half a pixel.
        // In a box 100 wide it runs from 0.5 to 99.5 and the line fills the pixels from 0 to 1 and
        // from 99 to 100, with nothing cut off at the edge.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.setPen(QPen(Theme::current().color(ColorRole::outlineVariant), 1));
        painter.drawPath(box);
    }
};

} // namespace

E2EESetupScreen::E2EESetupScreen(AppState &state, QWidget *parent)
    : QWidget(parent), _state(state), _locks(state), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("e2ee-setup-screen"));
    _layout->setContentsMargins(0, 0, 0, 0);
    connect(&state, &AppState::changed, this, &E2EESetupScreen::refresh);
    refresh();
}

QString E2EESetupScreen::text(const char *key) const { return l10n::trLang(_state.locale(), QString::fromLatin1(key)); }

// Answers from the last drawn snapshot and not from the state, so it names the view that is on the
// screen; before the first one it says keys.
SetupView E2EESetupScreen::view() const { return _shown ? _shown->view : SetupView::keys; }

E2EESetupScreen::Shown E2EESetupScreen::shownNow() const {
    const E2EEService &e2ee = _state.e2ee();
    Shown shown;
    // The view is worked out first because it decides which other fields are filled. During
    // onboarding they all keep their defaults, so two such snapshots are equal whatever else
    // changed, and refresh() leaves the page alone.
    shown.view = setupViewFor({_state.needsOnboarding(), _state.needsE2EESetup(), _state.needsSecretCode(), e2ee.status()});
    // The onboarding page follows the state, its language included, by
    // itself: it is kept, with the work it runs, while its view stays.
    if (shown.view == SetupView::onboarding)
        return shown;
    shown.language = _state.locale();
    shown.status = e2ee.status();
    shown.busy = _busy;
    if (shown.view == SetupView::waiting) {
        shown.pairCode = e2ee.pairCode();
        shown.keysReplaced = e2ee.keysReplaced();
        shown.unproven = e2ee.unproven();
    }
    return shown;
}

void E2EESetupScreen::refresh() {
    const Shown shown = shownNow();
    if (_shown == shown)
        return;
    _shown = shown;
    // Read from the state, because the snapshot's language is empty during onboarding.
    setLocale(QLocale(_state.locale()));
    if (_content) {
        // The content may hold the button whose click led here: it goes after this event.
        _content->hide();
        // Removing the parent also takes the old content out of the layout before the new one is
        // added.
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = build(shown);
    _layout->addWidget(_content);
    if (isVisible())
        _content->show();
}

// The flag is part of the snapshot, so setting it rebuilds the view with its controls disabled or
// enabled. During onboarding the snapshot leaves it out and nothing is redrawn.
void E2EESetupScreen::setBusy(bool busy) {
    _busy = busy;
    refresh();
}

void E2EESetupScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The three views of the gate cannot be left by going back; the
    // onboarding page handles going back between its own steps.
    _back = toolkit::BackDispatcher::of(this).add([this] { return view() != SetupView::onboarding; },
                                                  toolkit::BackDispatcher::router + 1);
    // The back handler above is registered on every show event; the refresh below runs only on the
    // first.
    if (_opened)
        return;
    _opened = true;
    // Once per opening, after the first frame: follow approvals and resets
    // made on another device meanwhile.
    QTimer::singleShot(0, this, [this] { _state.detach(_state.refreshE2EE(), "e2ee: "); });
}

// Onboarding is returned as it is, while the other three views are wrapped in a centred scroll
// area.
QWidget *E2EESetupScreen::build(const Shown &shown) {
    QWidget *view = nullptr;
    switch (shown.view) {
    case SetupView::onboarding: return onboardingView();
    case SetupView::secretCode: view = _codeStep(shown); break;
    case SetupView::waiting: view = _waiting(shown); break;
    case SetupView::keys: view = _keyView(shown); break;
    }
    return new CentredScroll(view, 440);
}

QWidget *E2EESetupScreen::onboardingView() { return new OnboardingPage(_state); }

QWidget *E2EESetupScreen::logoutButton(bool enabled) {
    KitButton *logout = makeLinkButton(text("logout"), QStringLiteral("setup-logout"));
    logout->setEnabled(enabled);
    connect(logout, &QAbstractButton::clicked, this,
            [this] { _state.detach(confirmLogout(this), "logout: "); });
    return logout;
}

QWidget *E2EESetupScreen::_keyView(const Shown &shown) {
    const Theme &theme = Theme::current();
    QWidget *box = column({24, 24, 24, 24}, 12);
    if (shown.busy)
        add(box, thinProgressBar());
    add(box, new IconDisc(QStringLiteral("lock"), 44, 44, e2eeGreen(theme)), Qt::AlignHCenter);
    add(box, centred(plainTextLabel(text("e2ee_setup_title"), TextStyle::titleLarge, ColorRole::onSurface)));
    add(box, centred(plainTextLabel(text("e2ee_setup_intro"), TextStyle::bodyMedium, ColorRole::onSurfaceVariant)));
    add(box, setupPoint(QStringLiteral("devices"), text("e2ee_setup_point_keys")));
    add(box, setupPoint(QStringLiteral("vpn_key"), text("e2ee_setup_point_recovery")));
    add(box, setupPoint(QStringLiteral("visibility_off"), text("e2ee_setup_point_server")));
    // Keys that exist but whose recovery key was never confirmed: a new
    // recovery key is made and shown in place of creating the keys.
    KitButton *main = shown.status == E2EEStatus::ready
                          ? filledButton(text("e2ee_setup_save_key"), QStringLiteral("vpn_key"),
                                         QStringLiteral("e2ee-setup-save-key"), !shown.busy)
                          : filledButton(text("e2ee_setup_create"), QStringLiteral("lock"),
                                         QStringLiteral("e2ee-setup-create"), !shown.busy);
    // Captured by value, so the click does what the button's label said when it was built. With
    // the status ready the button reads as saving the key and leads to _newKey(); otherwise it
    // leads to _create(). A change of status rebuilds the button together with this choice.
    const bool saveKey = shown.status == E2EEStatus::ready;
    connect(main, &QAbstractButton::clicked, this, [this, saveKey] {
        // A second guard beside the disabled button, so that a click arriving while a call runs
        // starts no second one.
        if (_busy)
            return;
        if (saveKey)
            _state.detach(_newKey(), "e2ee new key: ");
        else
            _state.detach(_create(), "e2ee create: ");
    });
    qobject_cast<QVBoxLayout *>(box->layout())->addSpacing(8);
    add(box, main);
    add(box, logoutButton(!shown.busy), Qt::AlignHCenter);
    qobject_cast<QVBoxLayout *>(box->layout())->addStretch(1);
    return box;
}

QWidget *E2EESetupScreen::_waiting(const Shown &shown) {
    QWidget *box = column({20, 12, 20, 12}, 12);
    if (shown.busy)
        add(box, thinProgressBar());
    add(box, new IconDisc(QStringLiteral("phonelink_lock"), 28, 28, e2eeGreen(Theme::current())), Qt::AlignHCenter);

    auto *titleRow = new QWidget;
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    auto *why = new QToolButton;
    why->setObjectName(QStringLiteral("e2ee-link-why"));
    why->setAutoRaise(true);
    why->setIcon(toolkit::icon(QStringLiteral("info_outline"), Theme::current().color(ColorRole::primary), 20));
    why->setToolTip(text("e2ee_link_why_title"));
    why->setAccessibleName(text("e2ee_link_why_title"));
    connect(why, &QToolButton::clicked, this, [this] {
        _state.detach(showInfoDialog(this, {QStringLiteral("info_outline"), text("e2ee_link_why_title"),
                                            text("e2ee_link_why"), text("close")}),
                      "e2ee why: ");
    });
    // The title stays centred: the button's width is balanced on the left.
    titleLayout->addSpacing(why->sizeHint().width());
    titleLayout->addWidget(centred(plainTextLabel(text("e2ee_link_title"), TextStyle::titleLarge, ColorRole::onSurface)), 1);
    titleLayout->addWidget(why, 0, Qt::AlignVCenter);
    add(box, titleRow);
    add(box, plainTextLabel(text("e2ee_link_lead"), TextStyle::bodyMedium, ColorRole::onSurfaceVariant));

    auto *notices = column({-12, 0, -12, 0}, 0);
    for (QWidget *notice : waitingWarnings(_state, shown.language))
        add(notices, notice);
    // An empty box would still take up one more spacing of 12 in the column. It has no parent at
    // this point, so it has to be deleted by hand.
    if (notices->layout()->count() > 0)
        add(box, notices);
    else
        delete notices;

    // Without a pair code the numbered steps are left out too, and the page offers the recovery
    // key alone. When a code arrives or changes, the snapshot differs and this part is built
    // again.
    if (shown.pairCode) {
        auto *steps = new OutlinedBox;
        auto *stepsLayout = new QVBoxLayout(steps);
        stepsLayout->setContentsMargins(16, 16, 16, 16);
        stepsLayout->setSpacing(10);
        stepsLayout->addWidget(numberedStep(1, text("e2ee_link_step1")));
        stepsLayout->addWidget(numberedStep(2, text("e2ee_link_step2")));
        stepsLayout->addWidget(numberedStep(3, text("e2ee_link_step3")));
        stepsLayout->addSpacing(6);
        stepsLayout->addWidget(new PairCodeView(*shown.pairCode, {}, 150, shown.language));
        add(box, steps);
    }

    add(box, plainTextLabel(text("e2ee_link_no_device"), TextStyle::titleMedium, ColorRole::onSurface));
    auto *recover = filledButton(text("e2ee_use_recovery"), QStringLiteral("vpn_key"), QStringLiteral("e2ee-use-recovery"),
                                 !shown.busy);
    const Theme &theme = Theme::current();
    recover->setAccent(theme.color(ColorRole::secondaryContainer), theme.color(ColorRole::onSecondaryContainer));
    connect(recover, &QAbstractButton::clicked, this, [this] {
        if (!_busy)
            _state.detach(_recover(), "e2ee recover: ");
    });
    add(box, recover);
    add(box, logoutButton(!shown.busy), Qt::AlignHCenter);
    qobject_cast<QVBoxLayout *>(box->layout())->addStretch(1);
    return box;
}

// Reads nothing from the snapshot and shows no progress, and both of its buttons are always
// enabled.
QWidget *E2EESetupScreen::_codeStep(const Shown &) {
    const Theme &theme = Theme::current();
    QWidget *box = column({24, 24, 24, 24}, 12);
    add(box, new IconDisc(QStringLiteral("pin"), 44, 44, theme.color(ColorRole::primary)), Qt::AlignHCenter);
    add(box, centred(plainTextLabel(text("secret_code_setup_title"), TextStyle::titleLarge, ColorRole::onSurface)));
    add(box, centred(plainTextLabel(text("secret_code_setup_intro"), TextStyle::bodyMedium, ColorRole::onSurfaceVariant)));
    auto *create = filledButton(text("secret_code_setup_button"), QStringLiteral("pin"), QStringLiteral("secret-code-setup"), true);
    connect(create, &QAbstractButton::clicked, this, [this] {
        QCoro::Task<bool> asked = ensureLockCode(this, _locks, _state.locale());
        // detach() is given a task without a result, so this small coroutine awaits the one that
        // returns bool and drops the answer. The task is passed as a parameter and not captured,
        // because parameters are kept in the coroutine's frame while the temporary lambda is gone
        // after this statement.
        _state.detach([](QCoro::Task<bool> task) -> QCoro::Task<> { co_await task; }(std::move(asked)), "secret code: ");
    });
    qobject_cast<QVBoxLayout *>(box->layout())->addSpacing(8);
    add(box, create);
    add(box, logoutButton(true), Qt::AlignHCenter);
    qobject_cast<QVBoxLayout *>(box->layout())->addStretch(1);
    return box;
}

QCoro::Task<> E2EESetupScreen::_create() {
    AppState &state = _state;
    // The mark goes first: keys whose recovery key is never confirmed keep the gate.
    const std::function<QCoro::Task<QString>()> work = [&state]() -> QCoro::Task<QString> {
        // If the activation below fails, the mark stays set; it is cleared only in _showNewKey(),
        // after a confirmation.
        co_await state.setRecoveryKeyUnconfirmed(true);
        const std::optional<QString> noReset;
        QString key = co_await state.activateE2EE(false, noReset, noReset);
        co_return key;
    };
    co_await _showNewKey(work);
}

// Makes another recovery key for keys that already exist, so it calls the service directly and
// leaves the mark as it is. A cancelled password dialog changes nothing.
QCoro::Task<> E2EESetupScreen::_newKey() {
    QPointer<E2EESetupScreen> self(this);
    const std::optional<QString> password = co_await askPasswordForNewKey(this);
    if (!password || !self)
        co_return;
    E2EEService &e2ee = _state.e2ee();
    const QString typed = *password;
    const std::function<QCoro::Task<QString>()> work = [&e2ee, typed]() { return e2ee.newRecoveryKey(typed); };
    co_await _showNewKey(work);
}

// The function is taken by reference across the waits. That holds because both callers keep it in
// a local of their own coroutine and await this one before they return.
QCoro::Task<> E2EESetupScreen::_showNewKey(const std::function<QCoro::Task<QString>()> &makeKey) {
    QPointer<E2EESetupScreen> self(this);
    AppState &state = _state;
    setBusy(true);
    // Empty when the call failed, which ends the flow below with the mark untouched.
    const std::optional<QString> key = co_await runAction<QString>(this, makeKey);
    if (!self)
        co_return;
    // Cleared before the key is shown, so the page behind the dialog is no longer busy.
    setBusy(false);
    if (!key)
        co_return;
    // Only a confirmed key clears the mark. The call after it goes through the local reference to
    // the state and not through the screen, so it can be made even if the screen has closed behind
    // the dialog.
    const bool confirmed = co_await showRecoveryKey(this, *key, _state.clock());
    if (confirmed)
        co_await state.setRecoveryKeyUnconfirmed(false);
}

QCoro::Task<> E2EESetupScreen::_recover() {
    QPointer<E2EESetupScreen> self(this);
    const std::optional<QString> typed = co_await askRecoveryKey(this);
    if (!typed || !self)
        co_return;
    setBusy(true);
    AppState &state = _state;
    const QString key = *typed;
    std::function<QCoro::Task<bool>()> work = [&state, key]() { return state.recoverE2EE(key); };
    // Three outcomes: empty when the call failed, false when the key was refused, true when it was
    // accepted. The comparison with false below matches only the second, whereas a plain negation
    // would be true for a failure.
    const std::optional<bool> recovered = co_await runAction<bool>(this, work);
    if (!self)
        co_return;
    setBusy(false);
    // A failure was shown by the action runner; a refused key is said here.
    if (recovered == false) {
        if (auto *host = toolkit::SnackBarHost::of(this))
            host->show({text("e2ee_recovery_wrong"), 4s, {}});
    }
}
