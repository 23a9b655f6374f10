/*
 * Shows whether a secret code exists and offers the one action that fits: creating it when there
 * is none, changing it otherwise. content() reads the state once per drawing and builds every row
 * from that reading, so the icon, the texts and the button agree with each other. A press on the
 * button starts a coroutine detached from the page, while the rows below lead on to the places
 * where the code is used.
 */
#include "screens/settings/privacy/secret_code_page.h"

#include "api/detached.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/lock/app_lock_access.h"
#include "screens/lock/verify_identity.h"
#include "screens/settings/privacy/privacy_settings_page.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/settings_parts.h"


SecretCodePage::SecretCodePage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("secret_code"), {}, parent) {
    setObjectName(QStringLiteral("secret-code-page"));
    // The first drawing has to start here: while the base constructor runs, the content() of this
    // class cannot be reached by a virtual call.
    rebuild();
}

QList<QWidget *> SecretCodePage::content() {
    AppState &app = state();
    // This one reading decides the icon, the title, the button and its action, so a drawing cannot
    // mix the two cases.
    const bool set = app.hasLockCode();
    const QColor primary = toolkit::Theme::current().color(toolkit::ColorRole::primary);
    auto *status = new SettingsRow({.icon = set ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                                    .iconColor = set ? std::optional<QColor>(primary) : std::nullopt,
                                    .title = text(set ? QStringLiteral("secret_code_set_title")
                                                      : QStringLiteral("secret_code_unset_title")),
                                    .subtitle = text(QStringLiteral("secret_code_all_devices"))});
    status->setObjectName(QStringLiteral("secret-code-status"));
    auto *button = new KitButton(text(set ? QStringLiteral("lock_code_change") : QStringLiteral("lock_code_create_title")),
                                 KitButton::Style::filled);
    button->setLeadingIcon(set ? QStringLiteral("edit") : QStringLiteral("add"));
    // The object name follows the action, so code that looks the button up has to know which of
    // the two states the page is in.
    button->setObjectName(set ? QStringLiteral("secret-code-change") : QStringLiteral("secret-code-create"));
    // The handler keeps the value of set from this drawing, so the action started is the one the
    // label promised. Only the chosen coroutine is created; the other branch of the conditional is
    // not evaluated.
    connect(button, &QAbstractButton::clicked, this, [this, set] {
        runDetached(set ? _change() : _create(), lcSettingsPages(), "secret code: ");
    });

    auto *appLock = new SettingsRow({.icon = QStringLiteral("fingerprint"),
                                     .title = text(QStringLiteral("app_lock")),
                                     .subtitle = appLockSubtitle(app),
                                     .chevron = true,
                                     .onTap = [this] { openEntry(this, state(), QStringLiteral("app_lock")); }});
    appLock->setObjectName(QStringLiteral("secret-code-app-lock"));
    auto *locked = new SettingsRow({.icon = QStringLiteral("lock"),
                                    .title = text(QStringLiteral("locked_chats")),
                                    .subtitle = lockedChatsSubtitle(app),
                                    .chevron = true,
                                    .onTap = [this] { openEntry(this, state(), QStringLiteral("locked")); }});
    locked->setObjectName(QStringLiteral("secret-code-locked"));
    // This row has neither a chevron nor a tap handler: it tells of a use of the code and leads
    // nowhere.
    auto *sensitive = new SettingsRow({.icon = QStringLiteral("shield"),
                                       .title = text(QStringLiteral("secret_code_sensitive")),
                                       .subtitle = text(QStringLiteral("secret_code_sensitive_sub"))});
    return {new SettingsHeader(QStringLiteral("pin"), std::nullopt, {}, text(QStringLiteral("secret_code_intro"))),
            new SettingsCard({status, new SettingsButton(button)}, {.dividers = false}),
            new SettingsSection(text(QStringLiteral("secret_code_where"))),
            new SettingsCard({appLock, locked, sensitive}),
            new SettingsNote(text(QStringLiteral("secret_code_not_password")))};
}

// Changing the code proves who the user is first.
QCoro::Task<> SecretCodePage::_change() { co_await changeLockCode(this, state()); }

// The access object lives in the coroutine frame, so the reference given to ensureLockCode() stays
// valid until that call has finished. Its answer is not needed here, as nothing follows it.
QCoro::Task<> SecretCodePage::_create() {
    AppState &app = state();
    AppLockAccess access(app);
    co_await ensureLockCode(this, access, app.locale());
}
