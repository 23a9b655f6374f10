/*
 * Builds the entries of a conversation's overflow menu from the current state and runs the one the
 * user picks. Both halves are joined by the item's value string: chatMenuItems sets it,
 * showChatMenu hands it to the row, and the menu's answer is compared with it to find the branch.
 * A new item therefore needs an entry in the first and a branch in the second. The state is read
 * again after the menu closes, and searching and leaving go through the caller's hooks.
 */
#include "screens/chat/chat_menu.h"

#include "l10n/l10n.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_sheet.h"
#include "screens/home/chat_text.h"
#include "screens/media/chat_media_screen.h"
#include "state/app_state.h"
#include "widgets/common.h"

#include <QPointer>

namespace {

using Operation = std::function<QCoro::Task<>()>;

}  // namespace

// A system conversation has no search or media entry, and a locked one has no favorite or archive
// entry. An unlocked ordinary conversation thus gets seven items, a locked system one just three:
// mute, lock and delete.
QList<ChatMenuItem> chatMenuItems(AppState &state, qint64 conversationId, bool system) {
    QList<ChatMenuItem> items;
    if (!system) {
        items.append({QStringLiteral("search"), QStringLiteral("search"), QStringLiteral("search")});
        items.append({QStringLiteral("media"), QStringLiteral("media_links_docs"), QStringLiteral("perm_media")});
    }
    const bool muted = state.isMuted(conversationId);
    items.append({QStringLiteral("mute"), muted ? QStringLiteral("unmute_notifications") : QStringLiteral("mute_notifications"),
                  muted ? QStringLiteral("notifications_active") : QStringLiteral("notifications_off")});
    const bool locked = state.isLocked(conversationId);
    items.append({QStringLiteral("lock"), locked ? QStringLiteral("unlock_chat") : QStringLiteral("lock_chat"),
                  locked ? QStringLiteral("lock_open") : QStringLiteral("lock_outline")});
    // Favorite and archive are offered only outside the lock, so their state is not even asked for
    // a locked conversation.
    if (!locked) {
        const bool favorite = state.isFavorite(conversationId);
        items.append({QStringLiteral("favorite"), favorite ? QStringLiteral("favorite_remove") : QStringLiteral("favorite_add"),
                      favorite ? QStringLiteral("heart_broken") : QStringLiteral("favorite_border")});
        const bool archived = state.archivedIds().contains(conversationId);
        items.append({QStringLiteral("archive"), archived ? QStringLiteral("unarchive_chat") : QStringLiteral("archive_chat"),
                      archived ? QStringLiteral("unarchive") : QStringLiteral("archive")});
    }
    // The only item marked as danger, which also makes showChatMenu put a divider above it.
    items.append({QStringLiteral("delete"), QStringLiteral("delete_chat"), QStringLiteral("delete"), true});
    return items;
}

// The hooks are taken by value so that they live in the coroutine's frame while the menu is open;
// the state is a reference and must outlive the whole run.
QCoro::Task<> showChatMenu(QWidget *context, AppState &state, qint64 conversationId, bool system, QWidget *anchor,
                           ChatMenuHooks hooks) {
    // The context can be destroyed while the coroutine waits, so it is watched from before the
    // first wait.
    QPointer<QWidget> guard(context);
    QList<QWidget *> rows;
    for (const ChatMenuItem &item : chatMenuItems(state, conversationId, system)) {
        if (item.danger) {
            auto *divider = new QWidget;
            divider->setFixedHeight(9);
            rows.append(divider);
        }
        QWidget *row = iconMenuItem(context, item.value, item.icon, trIn(context, item.label), item.danger);
        row->setObjectName(QStringLiteral("chat-menu-") + item.value);
        rows.append(row);
    }
    // The bottom right corner of the anchor, in the coordinates of the context.
    const QPoint at = anchor->mapTo(context, QPoint(anchor->width(), anchor->height()));
    const std::optional<QVariant> chosen = co_await showMenu(context, at, rows);
    // No value means the menu closed without a choice. The guard comes before any branch, since
    // they use the context or the hooks.
    if (!chosen || !guard)
        co_return;
    const QString value = chosen->toString();
    if (value == QLatin1String("search")) {
        hooks.startSearch();
    } else if (value == QLatin1String("media")) {
        co_await openChatMedia(context, state, conversationId);
    } else if (value == QLatin1String("mute")) {
        co_await toggleMute(context, state, conversationId);
    } else if (value == QLatin1String("lock")) {
        // Asked again here, because the lock may have changed while the menu was open.
        if (state.isLocked(conversationId))
            co_await unlockChat(context, state, conversationId);
        else
            co_await lockChat(context, state, conversationId, trIn(context, QStringLiteral("chat_locked_done")), true);
    } else if (value == QLatin1String("favorite")) {
        const bool favorite = state.isFavorite(conversationId);
        // The old value is captured, so the request and the notice below describe the same change
        // even if the state moves on meanwhile. The named function stays in the coroutine's frame
        // until runAction has finished.
        const Operation toggle = [&state, conversationId, favorite] { return state.setFavorite(conversationId, !favorite); };
        co_await runAction(context, toggle,
                           trIn(context, favorite ? QStringLiteral("favorite_removed") : QStringLiteral("favorite_added")));
    } else if (value == QLatin1String("archive")) {
        const bool archived = state.archivedIds().contains(conversationId);
        const Operation toggle = [&state, conversationId, archived] { return state.setArchived(conversationId, !archived); };
        co_await runAction(context, toggle,
                           trIn(context, archived ? QStringLiteral("chat_unarchived") : QStringLiteral("chat_archived")));
    } else if (value == QLatin1String("delete")) {
        const bool deleted = co_await deleteChat(context, state, conversationId);
        // The screen is left only after a deletion that took place, and only if the context
        // outlived the wait.
        if (deleted && guard)
            hooks.leave();
    }
}
