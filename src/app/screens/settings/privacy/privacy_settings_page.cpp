/*
 * Builds the privacy page from groups of rows, each showing its current value as subtitle or
 * switch. Rows lead to a page from the settings registry, to an audience sheet or to the sheet for
 * the default ephemeral time, while switches save directly. Choices are sent as small bodies with
 * the one changed key through setPrivacy(). The groups that need the privacy choices are left out
 * while those are absent; the others rely on the rest of the state.
 */
#include "screens/settings/privacy/privacy_settings_page.h"

#include "api/detached.h"
#include "api/json.h"
#include "api/privacy_choices.h"
#include "screens/chat/painted/system_text.h"
#include "screens/settings/privacy/audience.h"
#include "screens/settings/security/app_lock_page.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/common.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_parts.h"

#include <QPointer>

// Takes the state alone, without a page. The delay is worded by AppLockPage, so it reads the same
// in both places.
QString appLockSubtitle(const AppState &state) {
    const QString language = state.locale();
    if (!state.appLock())
        return l10n::trLang(language, QStringLiteral("app_lock_off_sub"));
    return l10n::trLang(language, QStringLiteral("app_lock_on_sub"),
                        {{QStringLiteral("delay"), AppLockPage::delayText(language, state.appLockDelay())}});
}

QString lockedChatsSubtitle(const AppState &state) {
    const auto locked = state.lockedIds().size();
    if (locked == 0)
        return l10n::trLang(state.locale(), QStringLiteral("locked_chats_empty"));
    return l10n::trLang(state.locale(), QStringLiteral("secret_code_locked_count"),
                        {{QStringLiteral("n"), QString::number(locked)}});
}

PrivacySettingsPage::PrivacySettingsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("settings_group_privacy"), {}, parent) {
    setObjectName(QStringLiteral("privacy-page"));
    rebuild();
}

// An empty tap means that the row opens the registry entry with this id; rows that open a sheet
// pass their own. The id also forms the object name, so "blocked" becomes "privacy-blocked".
SettingsRow *PrivacySettingsPage::row(const QString &id, const QString &subtitle, std::function<void()> tap) {
    if (!tap)
        tap = [this, id] { openEntry(this, state(), id); };
    return entryRow(state(), id, QStringLiteral("privacy-") + id,
                    {.subtitle = subtitle, .chevron = true, .onTap = std::move(tap)});
}

// The id finds the registry entry and the key finds the choice, and they can differ: the row
// "who_calls" edits the key "calls". Call it only while privacy() is present, as it is
// dereferenced here.
SettingsRow *PrivacySettingsPage::audienceRow(const QString &id, const QString &key) {
    const QString titleKey = settingsEntry(id).titleKey;
    return row(id, audienceLabel(state().locale(), *state().privacy(), key), [this, key, titleKey] {
        runDetached(pickAudience(this, state(), key, titleKey), lcSettingsPages(), "audience: ");
    });
}

// seen(), marks() and ephemeral() dereference privacy() without a check of their own and depend on
// this one. reach() checks for itself, and locks() does not use it.
QList<QWidget *> PrivacySettingsPage::content() {
    QList<QWidget *> children;
    if (state().privacy())
        children << seen() << marks() << ephemeral();
    children << reach() << locks();
    return children;
}

QList<QWidget *> PrivacySettingsPage::seen() {
    // The presence page holds two audiences; the row sums them up by the one for "last_seen".
    const QString presence = audienceLabel(state().locale(), *state().privacy(), QStringLiteral("last_seen"));
    return {new SettingsSection(text(QStringLiteral("privacy_see"))),
            new SettingsCard({row(QStringLiteral("presence"), presence, {}),
                              audienceRow(QStringLiteral("photo"), QStringLiteral("photo")),
                              audienceRow(QStringLiteral("status"), QStringLiteral("status"))}),
            new SettingsNote(text(QStringLiteral("profile_visibility")))};
}

QList<QWidget *> PrivacySettingsPage::marks() {
    const PrivacyChoices &choices = *state().privacy();
    // The switch keeps the key as a bare pointer and uses it long after this call, so pass string
    // literals, which live as long as the program.
    const auto mark = [this](const char *id, const char *key, bool on) {
        const SettingsEntry &entry = settingsEntry(QString::fromLatin1(id));
        SettingsRow::Options options{.icon = entry.icon, .title = text(entry.titleKey)};
        return switchRow(options, on, QStringLiteral("privacy-") + QString::fromLatin1(id), [this, key](bool value) {
            // The change captures the application state, key and value but not the page. Turning
            // typing off sends {"typing": false}.
            runChange(this, [&app = state(), key, value] { return app.setPrivacy(Json{{key, value}}); });
        });
    };
    return {new SettingsSection(text(QStringLiteral("notif_messages"))),
            new SettingsCard({mark("receipts", "read_receipts", choices.readReceipts()),
                              mark("typing", "typing", choices.typing())}),
            new SettingsNote(text(QStringLiteral("privacy_receipts_note")))};
}

QList<QWidget *> PrivacySettingsPage::ephemeral() {
    const QString current = ephemeralLabel(QLocale(state().locale()), state().privacy()->defaultEphemeral());
    return {new SettingsCard({row(QStringLiteral("ephemeral"), current,
                                  [this] { runDetached(_pickEphemeral(), lcSettingsPages(), "default ephemeral: "); })}),
            new SettingsNote(text(QStringLiteral("privacy_ephemeral_note")))};
}

// Without privacy choices only the blocked row is left, and the section is then headed "contacts"
// to suit it. The count comes from the state's own blocked list, so it needs no load.
QList<QWidget *> PrivacySettingsPage::reach() {
    QList<QWidget *> rows;
    if (state().privacy())
        rows << audienceRow(QStringLiteral("groups"), QStringLiteral("groups"))
             << audienceRow(QStringLiteral("who_calls"), QStringLiteral("calls"));
    const auto blocked = state().blocked().size();
    const QString subtitle = blocked == 0 ? text(QStringLiteral("no_blocked"))
                                          : text(QStringLiteral("blocked_count"), {{QStringLiteral("n"), QString::number(blocked)}});
    rows << row(QStringLiteral("blocked"), subtitle, {});
    const char *title = state().privacy() ? "privacy_reach" : "contacts";
    return {new SettingsSection(text(QString::fromLatin1(title))), new SettingsCard(rows)};
}

// The subtitles tell whether a lock code is set and how many chats are locked, never the code or
// the chats themselves.
QList<QWidget *> PrivacySettingsPage::locks() {
    const QString code = text(state().hasLockCode() ? QStringLiteral("secret_code_set") : QStringLiteral("secret_code_unset"));
    return {new SettingsSection(text(QStringLiteral("privacy_locks"))),
            new SettingsCard({row(QStringLiteral("app_lock"), appLockSubtitle(state()), {}),
                              row(QStringLiteral("secret_code"), code, {}),
                              row(QStringLiteral("locked"), lockedChatsSubtitle(state()), {})})};
}

QCoro::Task<> PrivacySettingsPage::_pickEphemeral() {
    // The choices are checked again because this runs from a tap, later than the drawing of the
    // row.
    if (!state().privacy())
        co_return;
    QPointer<PrivacySettingsPage> self(this);
    AppState &app = state();
    const QLocale locale(app.locale());
    const qint64 current = app.privacy()->defaultEphemeral();
    // In seconds: zero, one hour, one day, then 7, 30 and 90 days; 2592000 is 30 * 86400. The
    // labels come from ephemeralLabel(), as in the row, so both word a time alike.
    const QList<qint64> options{0, 3600, 86400, 604800, 2592000, 7776000};
    const std::function<QString(const qint64 &)> keyOf = [](const qint64 &seconds) {
        return QStringLiteral("default-ephemeral-") + QString::number(seconds);
    };
    const std::function<QString(const qint64 &)> labelOf = [locale](const qint64 &seconds) {
        return ephemeralLabel(locale, seconds);
    };
    // An empty function stands in for the icons, so that the note can be passed after it.
    const std::function<QString(const qint64 &)> noIcon;
    const QString title = text(QStringLiteral("privacy_ephemeral"));
    const QString note = text(QStringLiteral("privacy_ephemeral_note"));
    const std::optional<qint64> picked =
        co_await pickChoice<qint64>(this, options, current, keyOf, labelOf, title, noIcon, note);
    // Closing the sheet or picking the value that was current when it opened sends nothing. The
    // page must still exist, as runAction() takes it as context.
    if (!picked || !self || *picked == current)
        co_return;
    const std::function<QCoro::Task<>()> save = [&app, seconds = *picked] {
        return app.setPrivacy(Json{{"default_ephemeral", seconds}});
    };
    co_await runAction(this, save);
}
