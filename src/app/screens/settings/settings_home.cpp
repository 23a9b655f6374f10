/*
 * Builds the settings home: the profile, the security check, the groups of entries and the log-out
 * row, or in their place the results of a search. Rows do not navigate themselves but pass an
 * entry id to the callback the caller supplied. settingsHomeGroups() filters the fixed groups by
 * availability for both the display and settingsHomeShown(), which lists the values on display as
 * strings so that two states can be compared. A new value drawn from the state must be added there
 * as well.
 */
#include "screens/settings/settings_home.h"

#include "api/detached.h"
#include "api/me.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/settings/security_check.h"
#include "screens/settings/security_ring.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_search.h"
#include "state/app_state.h"
#include "storage/preferences.h"
#include "widgets/account_level.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/count_badge.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"

#include <QLoggingCategory>
#include <QPointer>

#include <memory>

Q_LOGGING_CATEGORY(lcSettingsHome, "velmora.screens.settings.home")

namespace {

// The order of the ids is the order of the rows. Each id is looked up in the registry, which
// supplies its icon, title and availability.
const QStringList kAccountGroup{QStringLiteral("account"), QStringLiteral("security"), QStringLiteral("privacy"),
                                QStringLiteral("devices")};
const QStringList kAppGroup{QStringLiteral("chats"),      QStringLiteral("notifications"), QStringLiteral("calls"),
                            QStringLiteral("appearance"), QStringLiteral("storage"),       QStringLiteral("permissions")};
const QStringList kMoreGroup{QStringLiteral("invite"), QStringLiteral("help"), QStringLiteral("about")};

// A preference that was never set reads as false.
bool preference(AppState &state, const char *key) {
    return state.prefs().getBool(QString::fromLatin1(key)).value_or(false);
}

int waitingDevices(AppState &state) { return int(state.e2ee().pendingDevices().size()); }

QString tr(const QLocale &locale, const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); }

QWidget *profileCard(const Me &me, const SettingsHomeView &view) {
    AvatarSpec avatar;
    avatar.name = me.displayName;
    avatar.radius = 30;
    avatar.userId = me.id;
    SettingsRow::Options options;
    options.leading = new Avatar(avatar);
    options.title = me.displayName;
    options.largeTitle = true;
    // The subtitle is never blank for want of a status: the user name with "@" takes its place.
    options.subtitle = me.status.isEmpty() ? QStringLiteral("@") + me.username : me.status;
    if (me.hasPlan())
        options.below = new AccountLevel(me);
    options.chevron = true;
    options.selected = view.highlighted == QLatin1String("profile");
    // The callback is copied out of the view, which is only a reference here and may be gone when
    // the row is tapped.
    options.onTap = [open = view.open] { open(QStringLiteral("profile")); };
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(QStringLiteral("settings-profile"));
    return new SettingsCard({row});
}

SettingsRow *groupRow(const QLocale &locale, AppState &state, const SettingsEntry &entry,
                      const SettingsHomeView &view) {
    SettingsRow::Options options;
    options.icon = entry.icon;
    options.title = l10n::tr(locale, entry.titleKey);
    options.subtitle = settingsHomeSubtitle(locale, state, entry.id);
    options.chevron = true;
    options.selected = view.highlighted == entry.id;
    options.onTap = [open = view.open, id = entry.id] { open(id); };
    // Only the security row carries the number of devices waiting for approval, and only when it
    // is above zero; the other rows keep an empty trailing slot.
    if (entry.id == QLatin1String("security"))
        if (const int waiting = waitingDevices(state); waiting > 0)
            options.trailing = new CountBadge(waiting, false, 20);
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(QStringLiteral("settings-") + entry.id);
    return row;
}

QWidget *logoutCard(const QLocale &locale) {
    // The tap handler needs the row, yet has to exist before it, as it is moved in with the
    // options. Both sides therefore share one holder that is filled once the row is made;
    // capturing a plain QPointer by value would leave the handler with a null copy. The QPointer
    // turns null when the row is destroyed, and the handler then does nothing.
    auto self = std::make_shared<QPointer<QWidget>>();
    SettingsRow::Options options;
    options.icon = QStringLiteral("logout");
    options.title = tr(locale, "logout");
    options.danger = true;
    options.onTap = [self] {
        if (*self)
            runDetached(confirmLogout(*self), lcSettingsHome(), "log-out: ");
    };
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(QStringLiteral("settings-logout"));
    *self = row;
    return new SettingsCard({row});
}

} // namespace

// Ids with a text that depends on the state, or with a key of another form, are handled first.
// Those matched nowhere, such as "permissions", "invite" and "about", get an empty string and so
// no subtitle.
QString settingsHomeSubtitle(const QLocale &locale, AppState &state, const QString &id) {
    const auto is = [&id](const char *name) { return id == QLatin1String(name); };
    if (is("security"))
        return tr(locale, state.e2ee().status() == E2EEStatus::waitingApproval ? "security_check_key_waiting"
                                                                                : "security_sub");
    // Off takes precedence: with both preferences set, the row says that notifications are off and
    // not that they are private.
    if (is("notifications"))
        return tr(locale, preference(state, "notif_off")       ? "notifications_sub_off"
                          : preference(state, "notif_private") ? "notifications_sub_private"
                                                               : "notifications_sub");
    if (is("chats"))
        return tr(locale, "chats_sub_computer");
    // These ids form their own key: "calls" looks up "calls_sub". An id added here needs a message
    // of that form.
    for (const char *plain : {"account", "privacy", "devices", "calls", "appearance", "storage", "help"})
        if (is(plain))
            return l10n::tr(locale, id + QStringLiteral("_sub"));
    return {};
}

// Always returns three lists, in the order account, app, more. A group with nothing available
// stays as an empty list, since settingsHome() picks the groups by index.
QList<QStringList> settingsHomeGroups(AppState &state) {
    QList<QStringList> groups;
    for (const QStringList &group : {kAccountGroup, kAppGroup, kMoreGroup}) {
        QStringList available;
        for (const QString &id : group)
            if (settingsEntry(id).available(state))
                available.append(id);
        groups.append(available);
    }
    return groups;
}

QList<QWidget *> settingsHome(const QLocale &locale, AppState &state, const SettingsHomeView &view) {
    QList<QWidget *> children;
    if (state.me())
        children.append(profileCard(*state.me(), view));
    // The tile is highlighted by its own id, "security_check", which is separate from the
    // "security" row in the first group.
    children.append(new SettingsCard({new SecurityCheckTile(
        locale, securityItems(locale, state), view.highlighted == QLatin1String("security_check"),
        [open = view.open] { open(QStringLiteral("security_check")); })}));

    const QList<QStringList> groups = settingsHomeGroups(state);
    const auto card = [&](const QStringList &ids) {
        QList<QWidget *> rows;
        for (const QString &id : ids)
            rows.append(groupRow(locale, state, settingsEntry(id), view));
        return new SettingsCard(rows);
    };
    children.append(new SettingsSection(tr(locale, "settings_group_account")));
    children.append(card(groups[0]));
    children.append(new SettingsSection(tr(locale, "settings_group_app")));
    children.append(card(groups[1]));
    // The third group has no heading of its own and follows the app card directly.
    children.append(card(groups[2]));
    children.append(logoutCard(locale));
    return children;
}

QList<QWidget *> settingsResults(const QLocale &locale, AppState &state, const QString &query,
                                 const std::function<void(const QString &id)> &open) {
    // Availability is passed into the search as a filter, so an entry that cannot be opened now is
    // not found either.
    const QList<const SettingsEntry *> found = searchSettings(
        locale, [&state](const SettingsEntry &entry) { return entry.available(state); }, query);
    if (found.isEmpty())
        return {new SettingsIntro(tr(locale, "settings_search_none"), QStringLiteral("search_off"))};
    // The results form one card, whatever group the entries come from. A nested entry shows its
    // parent's title as the subtitle, so that the user can tell where it belongs; a top-level one
    // has no subtitle.
    QList<QWidget *> rows;
    for (const SettingsEntry *entry : found) {
        SettingsRow::Options options;
        options.icon = entry->icon;
        options.title = l10n::tr(locale, entry->titleKey);
        if (!entry->parentId.isEmpty())
            options.subtitle = l10n::tr(locale, settingsEntry(entry->parentId).titleKey);
        options.chevron = true;
        // The callback and the id are copied, so the handler depends on neither the parameter nor
        // the loop variable.
        options.onTap = [open, id = entry->id] { open(id); };
        auto *row = new SettingsRow(std::move(options));
        row->setObjectName(QStringLiteral("found-") + entry->id);
        rows.append(row);
    }
    return {new SettingsCard(rows)};
}

// Two equal lists mean that the home need not be drawn again. The locale comes first because it
// decides every translated text; titles and item names are left out, as they follow from it and
// the ids.
QStringList settingsHomeShown(const QLocale &locale, AppState &state) {
    QStringList shown{locale.name()};
    if (const auto &me = state.me())
        shown << me->displayName << me->status << me->username << QString::number(me->hasPlan()) << me->plan();
    // Listed separately because the badge can change from 1 to 2 while the security subtitle stays
    // the same.
    shown << QString::number(waitingDevices(state));
    for (const QStringList &group : settingsHomeGroups(state))
        for (const QString &id : group)
            shown << id << settingsHomeSubtitle(locale, state, id);
    // ok and weak go in beside the detail because the ring's count and colour depend on them.
    for (const SecurityItem &item : securityItems(locale, state))
        shown << item.detail << QString::number(item.ok) << QString::number(item.weak);
    // Every search result follows the availability rules.
    for (const SettingsEntry &entry : settingsEntries())
        shown << QString::number(entry.available(state));
    return shown;
}
