/*
 * Builds the security page as a list of cards read afresh from the state. content() puts the
 * security check tile first, then a passkey suggestion when one applies, then whatever signIn(),
 * alerts() and encryption() return; each of those gives a heading with its card, and encryption()
 * may give nothing. Taps lead to other settings entries or screens, while the two alert switches
 * write a setting directly. The page keeps no copy of what it shows, so a changed value appears
 * only after another rebuild.
 */
#include "screens/settings/security/security_settings_page.h"

#include "api/json.h"
#include "api/detached.h"
#include "crypto/e2ee_service.h"
#include "screens/encryption/e2ee_screen.h"
#include "screens/settings/security_check.h"
#include "screens/settings/security_ring.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/count_badge.h"
#include "widgets/settings_parts.h"

SecuritySettingsPage::SecuritySettingsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("security_title"), {}, parent) {
    setObjectName(QStringLiteral("security-page"));
    // Called here and not left to the base constructor: while the base is being built, a virtual
    // call would not yet reach this class's content().
    rebuild();
}

// True only when the count is known, belongs to the signed-in user and is zero. The count is a
// pair of user id and number, so one recorded for another account is ignored. For user 7, the pair
// (7, 0) suggests a passkey, while (7, 2), (8, 0) or no pair at all does not.
bool SecuritySettingsPage::suggestsPasskey() const {
    const auto &count = state().passkeyCount();
    return settingsEntry(QStringLiteral("passkeys")).available(state()) && count && state().me() &&
           count->first == state().me()->id && count->second == 0;
}

QList<QWidget *> SecuritySettingsPage::content() {
    AppState &app = state();
    QList<QWidget *> children;
    const QLocale locale(app.locale());
    children.append(new SettingsCard({new SecurityCheckTile(locale, securityItems(locale, app), false, [this] {
        openEntry(this, state(), QStringLiteral("security_check"));
    })}));
    if (suggestsPasskey()) {
        auto *add = new KitButton(text(QStringLiteral("passkey_add")), KitButton::Style::filled);
        add->setLeadingIcon(QStringLiteral("fingerprint"));
        add->setObjectName(QStringLiteral("security-passkey-suggest"));
        connect(add, &QAbstractButton::clicked, this, [this] { openEntry(this, state(), QStringLiteral("passkeys")); });
        children.append(new SettingsIntro(text(QStringLiteral("passkeys_suggest")), QStringLiteral("fingerprint")));
        children.append(new SettingsButton(add));
    }
    children.append(signIn());
    children.append(alerts());
    children.append(encryption());
    return children;
}

QList<QWidget *> SecuritySettingsPage::signIn() {
    AppState &app = state();
    // One id serves as the registry key and as the tail of the object name: "password" gives
    // "settings-password". The tap handler takes its own copy of the entry id, since the local
    // string is gone by the time of a tap.
    const auto row = [this, &app](const char *id, const QString &subtitle) {
        const QString entry = QString::fromLatin1(id);
        return entryRow(app, entry, QStringLiteral("settings-") + entry,
                        {.subtitle = subtitle, .chevron = true, .onTap = [this, entry] { openEntry(this, state(), entry); }});
    };
    QList<QWidget *> rows{row("password", text(QStringLiteral("password_sub")))};
    if (settingsEntry(QStringLiteral("passkeys")).available(app))
        rows.append(row("passkeys", text(QStringLiteral("passkeys_sub"))));
    const auto &me = app.me();
    // An authenticator wins over e-mail codes when both are on. With no user loaded the text falls
    // through to the "off" one.
    const char *twoFactor = me && me->totpEnabled        ? "two_factor_on"
                            : me && me->loginEmailCode() ? "two_factor_by_email"
                                                         : "two_factor_off_recommended";
    rows.append(row("two_factor", text(QString::fromLatin1(twoFactor))));
    return {new SettingsSection(text(QStringLiteral("security_sign_in"))), new SettingsCard(rows)};
}

QList<QWidget *> SecuritySettingsPage::alerts() {
    AppState &app = state();
    QList<QWidget *> rows;
    // Three states: on, off and unknown. The row is left out only when the privacy settings or
    // this value are absent; the test below is on the optional itself, so a stored false still
    // gets a switch.
    const std::optional<bool> loginAlert = app.privacy() ? app.privacy()->loginAlert() : std::nullopt;
    if (loginAlert) {
        SettingsRow::Options options{.icon = settingsEntry(QStringLiteral("login_alert")).icon,
                                     .title = text(QStringLiteral("login_alert")),
                                     .subtitle = text(QStringLiteral("login_alert_desc"))};
        rows.append(switchRow(options, *loginAlert, QStringLiteral("security-login_alert"), [this](bool on) {
            // The inner lambda holds the state and the new value, not the page, so making the
            // request does not go through this widget.
            runChange(this, [&app = state(), on] { return app.setPrivacy(Json{{"login_alert", on}}); });
        }));
    }
    SettingsRow::Options keys{.icon = settingsEntry(QStringLiteral("key_changes")).icon,
                              .title = text(QStringLiteral("key_changes")),
                              .subtitle = text(QStringLiteral("key_changes_desc"))};
    // This switch belongs to the device settings, so there is no request: the setter runs and the
    // rebuild then draws the switch from the stored value.
    rows.append(switchRow(keys, app.device().keyChangeNotes(), QStringLiteral("security-key_changes"),
                          [this](bool on) {
                              state().device().setKeyChangeNotes(on);
                              rebuild();
                          }));
    return {new SettingsSection(text(QStringLiteral("security_alerts"))), new SettingsCard(rows)};
}

QList<QWidget *> SecuritySettingsPage::encryption() {
    AppState &app = state();
    // An empty list adds neither heading nor card when content() appends it.
    if (!settingsEntry(QStringLiteral("e2ee")).available(app))
        return {};
    const E2EEStatus status = app.e2ee().status();
    // Every status but ready and waiting, the unknown one included, reads as off.
    const char *subtitle = status == E2EEStatus::ready             ? "e2ee_status_ready_short"
                           : status == E2EEStatus::waitingApproval ? "e2ee_status_waiting_short"
                                                                   : "e2ee_status_off_short";
    const qsizetype waiting = app.e2ee().pendingDevices().size();
    SettingsRow *row = entryRow(app, QStringLiteral("e2ee"), QStringLiteral("settings-e2ee"),
                                {.subtitle = text(QString::fromLatin1(subtitle)),
                                 .trailing = waiting > 0 ? new CountBadge(int(waiting)) : nullptr,
                                 .chevron = true,
                                 .onTap = [this] {
                                     // A tap handler cannot await, so the coroutine is started
                                     // detached, with a log category and prefix to go with it.
                                     runDetached(openE2EEScreen(this, state()), lcSettingsPages(), "encryption: ");
                                 }});
    return {new SettingsSection(text(QStringLiteral("conversations"))), new SettingsCard({row})};
}
