/*
 * Shows whether two-factor sign-in is on and offers the one action that fits: turn it off, turn it
 * on, or set up encryption first. Drawing is driven by AppState::changed: shown gathers what the
 * page depends on, and render rebuilds the column when that differs from what was last drawn. The
 * two coroutines behind the buttons ask through dialogs, send the request through AppState and do
 * not redraw the page themselves. Each checks after a dialog that the page still exists.
 */
#include "screens/account/two_factor_screen.h"

#include "api/detached.h"
#include "api/json.h"
#include "api/json_read.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/account/account_dialogs.h"
#include "screens/lock/verify_identity.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/formatters.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcTwoFactor, "velmora.screens.two_factor")

namespace {

const QColor warningOrange(0xEF, 0x6C, 0x00);

} // namespace

TwoFactorScreen::TwoFactorScreen(AppState &state, LockAccess &access, std::function<void()> back,
                                 std::function<void()> openEncryption, QWidget *parent)
    : AccountPage(l10n::trLang(state.locale(), QStringLiteral("two_factor")), std::move(back), parent), _state(state),
      _access(access), _openEncryption(std::move(openEncryption)) {
    setObjectName(QStringLiteral("two-factor-page"));
    // With the page as the receiver, Qt drops the connection when the page is destroyed.
    connect(&state, &AppState::changed, this, &TwoFactorScreen::render);
    render();
}

// Date and time are formatted apart and joined with a middle dot, so the locale shapes each part
// but not their order.
QString TwoFactorScreen::when(const QLocale &locale, const QDateTime &time) {
    return formatSkeleton(locale, time, QStringLiteral("yMMMMd")) + QStringLiteral(" · ") +
           formatSkeleton(locale, time, QStringLiteral("Hm"));
}

QString TwoFactorScreen::text(const char *key) const { return l10n::trLang(_state.locale(), QString::fromLatin1(key)); }

// Gathers the values render compares and draws from. Anything new that the page draws from the
// state has to be added here as well, or a change in it alone will not cause a redraw. Without an
// account record the account fields keep their defaults.
TwoFactorScreen::Shown TwoFactorScreen::shown() const {
    Shown now;
    now.language = _state.locale();
    if (const auto &me = _state.me()) {
        now.on = me->totpEnabled;
        now.enabledAt = me->totpEnabledAt;
        now.lastUsedAt = me->totpLastUsedAt;
        now.admin = me->isAdmin();
    }
    // The encryption status is asked for only while logged in. Of its values, ready and
    // waitingApproval allow enabling; with any other, render offers the button that opens
    // encryption instead.
    if (_state.loggedIn()) {
        const E2EEStatus status = _state.e2ee().status();
        now.canEnable = status == E2EEStatus::ready || status == E2EEStatus::waitingApproval;
    }
    return now;
}

// Builds a heading with a card of ticked lines under it. The arguments are translation keys, not
// finished text, so each section is looked up again in the current language on every rebuild.
QWidget *TwoFactorScreen::points(const char *title, std::initializer_list<const char *> keys) const {
    const QColor primary = Theme::current().color(ColorRole::primary);
    QList<QWidget *> rows;
    for (const char *key : keys)
        rows.append(settingsPoint(QStringLiteral("check_circle"), primary, 18, text(key)));
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SettingsSection(text(title)));
    layout->addWidget(new SettingsCard(rows, {.dividers = false}));
    return section;
}

void TwoFactorScreen::render() {
    // AppState::changed may report things this page does not show. Comparing first avoids throwing
    // away and rebuilding the widgets for those.
    Shown now = shown();
    if (_shown == now)
        return;
    // Stored before the drawing starts, so a repeated call with the same values returns at the
    // check above.
    _shown = now;
    // Dialogs and messages of the page speak the interface language.
    setLocale(QLocale(now.language));
    clear();
    const Theme &theme = Theme::current();
    const QLocale locale(now.language);
    QVBoxLayout *column = body();
    if (now.on)
        column->addWidget(new SettingsHeader(QStringLiteral("verified_user"), e2eeGreen(theme), text("totp_state_on"),
                                         text("totp_state_on_desc")));
    else
        column->addWidget(new SettingsHeader(QStringLiteral("shield"), warningOrange, text("totp_state_off"),
                                         text("totp_state_off_desc")));
    column->addWidget(new SettingsNote(text("totp_what")));
    if (now.on) {
        QList<QWidget *> facts;
        const QColor muted = theme.color(ColorRole::onSurfaceVariant);
        // This row is always present while two-factor is on, with a substitute text if the date is
        // absent. The last-use row below is left out when there is no date.
        facts.append(new SettingsRow({.icon = QStringLiteral("event"), .iconColor = muted, .title = text("totp_enabled_on"),
                                      .subtitle = now.enabledAt ? when(locale, *now.enabledAt)
                                                                : text("totp_enabled_on_unknown")}));
        if (now.lastUsedAt)
            facts.append(new SettingsRow({.icon = QStringLiteral("history"), .iconColor = muted,
                                          .title = text("totp_last_used"), .subtitle = when(locale, *now.lastUsedAt)}));
        column->addWidget(new SettingsCard(facts, {56}));
        column->addWidget(points("totp_how_title", {"totp_how_1", "totp_how_2", "totp_how_3"}));
        column->addWidget(points("totp_lost_title", {"totp_lost_1", "totp_lost_2", "totp_lost_3"}));
        if (now.admin)
            column->addWidget(points("totp_admin_title", {"totp_admin_on"}));
        auto *disable = new KitButton(text("totp_disable_button"), KitButton::Style::outlined);
        disable->setObjectName(QStringLiteral("totp-disable"));
        disable->setLeadingIcon(QStringLiteral("remove_moderator"));
        disable->setAccent(theme.color(ColorRole::error));
        connect(disable, &QAbstractButton::clicked, this,
                [this] { runDetached(_disable(), lcTwoFactor(), "two-factor off: "); });
        column->addWidget(new SettingsButton(disable));
    } else {
        column->addWidget(points("totp_why_title", {"totp_why_1", "totp_why_2", "totp_why_3"}));
        column->addWidget(points("totp_need_title", {"totp_need_1", "totp_need_2"}));
        if (now.admin)
            column->addWidget(points("totp_admin_title", {"totp_admin_off"}));
        // Holds for accounts with two-factor off: one with the status waitingApproval gets the
        // enable button, while one that is not ready gets the warning and the way to the
        // encryption page.
        if (now.canEnable) {
            auto *enable = new KitButton(text("totp_enable_button"), KitButton::Style::filled);
            enable->setObjectName(QStringLiteral("totp-enable"));
            enable->setLeadingIcon(QStringLiteral("verified_user"));
            connect(enable, &QAbstractButton::clicked, this,
                    [this] { runDetached(_enable(), lcTwoFactor(), "two-factor on: "); });
            column->addWidget(new SettingsButton(enable));
        } else {
            column->addWidget(new SettingsCard({settingsPoint(QStringLiteral("warning"), warningOrange, 24,
                                                          text("totp_need_e2ee"))}));
            auto *setUp = new KitButton(text("totp_need_e2ee_button"), KitButton::Style::filled);
            setUp->setObjectName(QStringLiteral("totp-need-e2ee"));
            setUp->setLeadingIcon(QStringLiteral("lock"));
            connect(setUp, &QAbstractButton::clicked, this, [this] {
                // The callback may be empty, and calling an empty std::function throws.
                if (_openEncryption)
                    _openEncryption();
            });
            column->addWidget(new SettingsButton(setUp));
        }
    }
    column->addStretch(1);
}

// Runs in two requests with a dialog between them: the setup answers a uri and a secret, the
// dialog shows them and returns a code, and that code is sent to enable two-factor. Cancelling the
// dialog means the second request is not sent.
QCoro::Task<> TwoFactorScreen::_enable() {
    // A second click while the setup request is under way ends here, so that two setups do not run
    // side by side.
    if (_running)
        co_return;
    QPointer<TwoFactorScreen> self(this);
    AppState &state = _state;
    // Named values throughout: g++ 12 destroys a temporary handed straight to an awaited call twice.
    _running = true;
    std::function<QCoro::Task<Json>()> setup = [&state] { return state.totpSetup(); };
    const std::optional<Json> record = co_await runAction<Json>(this, setup);
    if (!self)
        co_return;
    // Cleared before the result is looked at, so that after a failed setup the button can be used
    // again. The flag covers the setup request, not the dialog that follows.
    _running = false;
    if (!record)
        co_return;
    const JsonFields fields(*record, "totp setup");
    const QString uri = fields.text("uri", QString());
    const QString secret = fields.text("secret", QString());
    const std::optional<QString> code = co_await askTotpSetup(this, uri, secret);
    if (!self || !code)
        co_return;
    // Spaces around a typed or pasted code are dropped: " 123456 " is sent as "123456".
    const QString trimmed = code->trimmed();
    std::function<QCoro::Task<>()> enable = [&state, trimmed] { return state.totpEnable(trimmed); };
    // Looked up before the await, while the page is known to exist, since text reads through the
    // page.
    const QString done = text("totp_enabled_msg");
    co_await runAction(this, enable, done);
}

// Asks for an identity check first and for the account's proof second; a refusal or cancellation
// at either point ends it before any request.
QCoro::Task<> TwoFactorScreen::_disable() {
    QPointer<TwoFactorScreen> self(this);
    AppState &state = _state;
    const QString language = state.locale();
    const bool confirmed = co_await confirmSensitive(this, _access, state.clock(), language);
    if (!self || !confirmed)
        co_return;
    // Read after the identity check, so the dialog gets the account's state at that moment.
    // Without an account record the answer is false.
    const bool admin = state.me() && state.me()->isAdmin();
    const std::optional<TotpDisableAnswer> answer = co_await askTotpDisable(this, admin);
    if (!self || !answer)
        co_return;
    const QString password = answer->password;
    std::function<QCoro::Task<>()> disable;
    // The answer holds the password plus one of two proofs, and a recovery key takes precedence:
    // if it is present, the code is not read. Both callables copy their strings and refer to the
    // state, not the page.
    if (answer->recoveryKey) {
        const QString key = *answer->recoveryKey;
        disable = [&state, password, key] { return state.totpDisableWithRecoveryKey(password, key); };
    } else {
        const QString code = answer->code.trimmed();
        disable = [&state, password, code] { return state.totpDisable(password, code); };
    }
    const QString done = text("totp_disabled_msg");
    co_await runAction(this, disable, done);
}
