/*
 * Connects the profile to settings pages and to chat operations that need a question first. Pages
 * go through showSettingsPage, which gives them a working back button and waits until they close.
 * clearChat and addToGroup share one pattern: ask, check that the answer was given and the calling
 * widget still exists, then run the change through runAction. The page makers capture the app
 * state by reference, so it must outlive them.
 */
#include "screens/profile/profile_links.h"

#include "l10n/l10n.h"
#include "screens/encryption/e2ee_page_parts.h"
#include "screens/home/chat_text.h"
#include "screens/settings/conversation/chat_notifications_page.h"
#include "screens/settings/conversation/ephemeral_page.h"
#include "screens/settings/settings_registry.h"
#include "state/app_state.h"
#include "toolkit/overlay_host.h"
#include "widgets/common.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_page.h"

QCoro::Task<> showSettingsPage(QWidget *context, QWidget *page) {
    // Only a SettingsScaffold has the back button to wire up; any other widget is shown as it is.
    if (auto *scaffold = qobject_cast<SettingsScaffold *>(page))
        scaffold->showBack([page] { toolkit::OverlayHost::finish(page, {}); });
    co_await showPage(context, page);
}

QString wallpaperLabel(const QLocale &locale, const QString &id) {
    if (id.isEmpty())
        return l10n::tr(locale, QStringLiteral("wp_default"));
    if (id == QLatin1String("photo"))
        return l10n::tr(locale, QStringLiteral("wp_photo"));
    QString name = id;
    // The 6 is the length of "color:", so "color:teal" becomes "wp_teal"; an id without the prefix
    // is used whole.
    if (name.startsWith(QLatin1String("color:")))
        name.remove(0, 6);
    return l10n::tr(locale, QStringLiteral("wp_") + name);
}

// Returns a function rather than a page because the conversation id may not exist yet:
// ProfilePage::openChatPage calls it once the direct chat is open.
std::function<QWidget *(qint64)> chatNotificationsPage(AppState &state) {
    return [&state](qint64 conversationId) { return new ChatNotificationsPage(state, conversationId); };
}

std::function<QWidget *(qint64)> ephemeralPage(AppState &state) {
    return [&state](qint64 conversationId) { return new EphemeralPage(state, conversationId); };
}

QCoro::Task<> openWallpaper(QWidget *context, AppState &state) {
    co_await showSettingsPage(context, settingsEntry(QStringLiteral("wallpaper")).pageBuilder(state));
}

// The widget is guarded because the dialog suspends this coroutine and the page behind it may
// close meanwhile. Declining ends it with nothing changed.
QCoro::Task<> clearChat(QWidget *context, AppState &state, qint64 conversationId) {
    QPointer<QWidget> guard(context);
    const QString question = trIn(context, QStringLiteral("clear_chat_keep_confirm"));
    const QString confirm = trIn(context, QStringLiteral("clear_chat"));
    const bool confirmed = co_await confirmDialog(context, question, confirm, true);
    if (!confirmed || !guard)
        co_return;
    const std::function<QCoro::Task<>()> clear = [&state, conversationId] {
        return state.clearConversation(conversationId, true);
    };
    co_await runAction(context, clear);
}

QCoro::Task<> addToGroup(QWidget *context, AppState &state, qint64 userId, QString name) {
    QPointer<QWidget> guard(context);
    const qint64 myId = state.me() ? state.me()->id : 0;
    QList<Conversation> groups;
    for (const Conversation &conversation : state.sortedConversations()) {
        const auto mine = conversation.member(myId);
        const auto theirs = conversation.member(userId);
        const bool manager = mine && !mine->leftAt &&
                             (mine->role == QLatin1String("owner") || mine->role == QLatin1String("admin"));
        if (conversation.isGroup() && manager && !(theirs && !theirs->leftAt))
            groups.append(conversation);
    }
    const l10n::Params named{{QStringLiteral("name"), name}};
    QList<ChoiceRow> rows;
    // One row per group in the same order, because the chosen index is used directly on `groups`
    // below.
    for (const Conversation &group : groups)
        rows.append({QStringLiteral("add-to-group-%1").arg(group.id), group.displayTitle(myId), QStringLiteral("group"), false});
    const QString title = trIn(context, QStringLiteral("add_name_to_group"), named);
    // With no group to offer, the list is empty and this note explains why.
    const QString note = groups.isEmpty() ? trIn(context, QStringLiteral("add_to_group_none"), named) : QString();
    const std::optional<int> chosen = co_await pickChoiceIndex(context, rows, title, note);
    if (!chosen || !guard)
        co_return;
    // `groups` holds copies made before the dialog, so the index still fits even if the state's
    // conversations changed while it was open.
    const Conversation group = groups.at(*chosen);
    const QList<qint64> added{userId};
    const std::function<QCoro::Task<>()> add = [&state, id = group.id, added] { return state.addMembers(id, added); };
    const l10n::Params both{{QStringLiteral("name"), name}, {QStringLiteral("group"), group.displayTitle(myId)}};
    const QString success = trIn(context, QStringLiteral("added_to_group"), both);
    co_await runAction(context, add, success);
}
