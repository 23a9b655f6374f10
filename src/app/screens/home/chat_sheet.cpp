/*
 * Builds and runs the menus that act on conversations: the context sheet of one chat with its
 * painted peek, the list's menu, and the bulk operations on a selection. chatSheetEntries decides
 * from the state which actions are offered, and showChatSheet awaits the choice and dispatches on
 * the same key strings, so a key added to the first needs a branch in the second. The coroutines
 * suspend while a dialog or sheet is up, during which widgets can be destroyed and the state can
 * change, so they keep guarded pointers and test them after waiting. The AppState is held by
 * reference and must outlive the tasks.
 */
#include "screens/home/chat_sheet.h"

#include "l10n/l10n.h"
#include "screens/chat/chat_people.h"
#include "screens/chat/painted/message_look.h"
#include "screens/chat/painted/message_preview.h"
#include "screens/help/help_open.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_text.h"
#include "screens/home/chat_state.h"
#include "screens/home/favorites_screen.h"
#include "screens/messages/starred_page.h"
#include "state/app_state.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/app_shell.h"
#include "widgets/common.h"
#include "widgets/context_sheet.h"
#include "widgets/pick_choice.h"

#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {


// Clears the history for the user and keeps the conversation in the list.
QCoro::Task<> clearChat(QWidget *context, AppState &state, qint64 conversationId) {
    // The raw pointer would dangle if the widget were deleted while the dialog is open; the
    // QPointer turns null instead and is tested after the wait.
    QPointer<QWidget> guard(context);
    const QString question = trIn(context, QStringLiteral("clear_chat_keep_confirm"));
    const QString confirm = trIn(context, QStringLiteral("clear_chat"));
    const bool confirmed = co_await confirmDialog(context, question, confirm, true);
    if (!confirmed || !guard)
        co_return;
    // The function is a named local so that it lives in this coroutine's frame until runAction has
    // finished. The argument true is what keeps the conversation; deleteChat makes the same call
    // with false.
    const std::function<QCoro::Task<>()> clear = [&state, conversationId] {
        return state.clearConversation(conversationId, true);
    };
    co_await runAction(context, clear);
}

// The other member of a direct chat, when the user has not blocked them yet.
std::optional<Member> blockablePeer(const AppState &state, const Conversation &conversation) {
    // me() is tested here because the next statement dereferences it. Groups and system chats have
    // no single person to block.
    if (conversation.isGroup() || conversation.isSystem() || !state.me())
        return std::nullopt;
    const std::optional<Member> peer = conversation.other(state.me()->id);
    // A peer carrying the user's own id is refused as well, so that users are not offered to block
    // themselves.
    if (!peer || peer->userId == state.me()->id || state.isBlocked(peer->userId))
        return std::nullopt;
    return peer;
}

}  // namespace

// The order of the appends is the order on the sheet. Keys are plain identifiers for the
// dispatcher, while labels are translation keys that showChatSheet translates. A locked group
// without unread messages, opened where no selection can start, yields mute, lock, info, clear and
// delete. An unknown id yields an empty list.
QList<ChatSheetEntry> chatSheetEntries(const AppState &state, qint64 conversationId, bool canStartSelection) {
    const auto found = state.conversations().find(conversationId);
    if (found == state.conversations().end())
        return {};
    const Conversation &conversation = found->second;
    const bool locked = chats::isLocked(state, conversationId);
    QList<ChatSheetEntry> entries;
    if (state.unreadCount(conversationId) > 0)
        entries.append({QStringLiteral("read"), QStringLiteral("chat_mark_read"), QStringLiteral("mark_chat_read")});
    // A locked chat offers neither archive nor favorite; it has to be unlocked first, and the next
    // sheet then shows both.
    if (!locked) {
        const bool archived = state.archivedIds().contains(conversationId);
        entries.append({QStringLiteral("archive"),
                        archived ? QStringLiteral("unarchive_chat") : QStringLiteral("archive_chat"),
                        archived ? QStringLiteral("unarchive") : QStringLiteral("archive")});
    }
    const bool muted = state.isMuted(conversationId);
    // The key is the same for both directions and only label and icon follow the state. The
    // dispatcher therefore can't tell from the key which direction was meant and has to know the
    // state itself.
    entries.append({QStringLiteral("mute"), muted ? QStringLiteral("unmute_notifications") : QStringLiteral("mute_notifications"),
                    muted ? QStringLiteral("notifications_active") : QStringLiteral("notifications_off")});
    entries.append({QStringLiteral("lock"), locked ? QStringLiteral("unlock_chat") : QStringLiteral("lock_chat"),
                    locked ? QStringLiteral("lock_open") : QStringLiteral("lock")});
    if (!locked) {
        const bool favorite = state.isFavorite(conversationId);
        entries.append({QStringLiteral("favorite"), favorite ? QStringLiteral("favorite_remove") : QStringLiteral("favorite_add"),
                        favorite ? QStringLiteral("heart_broken") : QStringLiteral("favorite_border")});
    }
    if (conversation.isGroup())
        entries.append({QStringLiteral("info"), QStringLiteral("group_info"), QStringLiteral("group")});
    if (canStartSelection)
        entries.append({QStringLiteral("select"), QStringLiteral("chat_select"), QStringLiteral("check_circle")});
    // The entry is filled by position, so the danger flag must be spelled out as false to reach
    // the name behind it, which goes into the label's placeholder.
    if (const std::optional<Member> peer = blockablePeer(state, conversation))
        entries.append({QStringLiteral("block"), QStringLiteral("block_name"), QStringLiteral("block"), false,
                        state.memberName(conversationId, peer->userId)});
    entries.append({QStringLiteral("clear"), QStringLiteral("clear_chat"), QStringLiteral("cleaning_services")});
    entries.append({QStringLiteral("delete"), QStringLiteral("delete_chat"), QStringLiteral("delete"), true});
    return entries;
}

// Copies the title and texts it needs, so painting reads neither the state nor the conversation
// again. A message that arrives while the peek is visible does not appear in it.
ChatPeek::ChatPeek(const AppState &state, const Conversation &conversation, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chat-peek"));
    setFixedHeight(260);
    const qint64 myId = state.me() ? state.me()->id : 0;
    _title = conversation.displayTitle(myId);
    QList<Bubble> all;
    const QString language = l10n::languageOf(locale());
    const ChatPeople people = chatPeople(state, conversation.id);
    for (const Message &message : state.messages(conversation.id)) {
        // Blank system messages are dropped before the list is cut to six, otherwise they would
        // take up places and the peek would show fewer texts.
        if (isBlankSystemMessage(message, conversation, language))
            continue;
        // Whatever does not look like an ordinary bubble is painted as a centred chip, whoever
        // sent it.
        const bool official = messageLook(message, conversation) != MessageLook::bubble;
        all.append({messagePreview(locale(), people, message, conversation), message.senderId == myId, official});
    }
    // Keeps the tail of the list: of 10 entries it starts at index 4, and of 3 the difference is
    // -3, which is raised to 0 so that the whole list stays. The type is named because the literal
    // 0 is an int and size() is a qsizetype, which std::max could not reconcile.
    _bubbles = all.mid(std::max<qsizetype>(0, all.size() - 6));
    _shown = int(_bubbles.size());
    setCursor(Qt::PointingHandCursor);
}

void ChatPeek::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(ColorRole::surfaceContainerLow));
    painter.drawRoundedRect(QRectF(rect()).adjusted(12, 0, -12, 0), 16, 16);
    QFont titleFont = theme.font(TextStyle::titleMedium);
    painter.setFont(titleFont);
    painter.setPen(theme.color(ColorRole::onSurface));
    painter.drawText(QRect(24, 8, width() - 48, 28), Qt::AlignCenter,
                     QFontMetrics(titleFont).elidedText(_title, Qt::ElideRight, width() - 48));
    // From the bottom up; older bubbles are cut at the top.
    painter.setClipRect(QRect(12, 40, width() - 24, height() - 40));
    const QFont body = theme.font(TextStyle::bodySmall);
    const QFontMetrics metrics(body);
    painter.setFont(body);
    // Bubbles are stacked upwards from 10 pixels above the lower edge. At the height of 260 the
    // newest ends at 250; if it is 28 high its top is 222, and the next one ends at 216.
    qreal bottom = height() - 10;
    // Walks from the newest to the oldest and stops once the next bubble would lie wholly above
    // 40, where the clip hides it to keep the title free.
    for (auto it = _bubbles.crbegin(); it != _bubbles.crend() && bottom > 40; ++it) {
        // In a peek 360 wide a chip may take 280 and a bubble 230. Below a width of 290 the
        // bubble's limit becomes the width less 60. The text gets 20 less than that for the
        // padding at both sides.
        const int maxWidth = it->chip ? width() - 80 : std::min(230, width() - 60);
        const int lines = it->chip ? 2 : 4;
        QRect textBox = metrics.boundingRect(QRect(0, 0, maxWidth - 20, metrics.lineSpacing() * lines),
                                             Qt::TextWordWrap, it->text);
        // With word wrap the measured rectangle can grow taller than the one passed in, so the
        // height is limited again. Lines beyond the limit are clipped when the text is drawn.
        textBox.setHeight(std::min(textBox.height(), metrics.lineSpacing() * lines));
        const QSizeF size(textBox.width() + 20, textBox.height() + 12);
        // Chips are centred, own messages end 24 pixels before the right edge and the others start
        // 24 pixels from the left.
        qreal x = it->chip ? (width() - size.width()) / 2 : it->mine ? width() - 24 - size.width() : 24;
        const QRectF bubble(x, bottom - size.height(), size.width(), size.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(it->chip ? theme.color(ColorRole::surfaceContainerHighest)
                                  : it->mine ? theme.color(ColorRole::primaryContainer)
                                             : theme.color(ColorRole::surfaceContainerHigh));
        painter.drawRoundedRect(bubble, it->chip ? 8 : 14, it->chip ? 8 : 14);
        painter.setPen(it->mine ? theme.color(ColorRole::onPrimaryContainer) : theme.color(ColorRole::onSurface));
        // Taking 10 and 6 off each side gives back exactly the measured text box, so the text
        // wraps as it was measured. A change to the padding has to be made in the size above too.
        painter.drawText(bubble.adjusted(10, 6, -10, -6), Qt::TextWordWrap | (it->chip ? Qt::AlignHCenter : Qt::AlignLeft),
                         it->text);
        bottom = bubble.top() - 6;
    }
}

QCoro::Task<> showChatSheet(QWidget *context, AppState &state, toolkit::Router *router, qint64 conversationId,
                            bool open, std::function<void()> startSelection) {
    // Without an overlay host or with an unknown conversation nothing is shown and the task simply
    // ends.
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    const auto found = state.conversations().find(conversationId);
    if (!host || found == state.conversations().end())
        co_return;
    // A copy, so that nothing here hangs on an iterator into the state's map once the sheet is
    // open.
    const Conversation conversation = found->second;
    QPointer<QWidget> guard(context);
    QPointer<toolkit::Router> routerGuard(router);
    // The states as the sheet opens.
    const bool wasArchived = state.archivedIds().contains(conversationId);
    // The chosen action sets the opposite of these values rather than of the current state. If the
    // sheet offered to add a favorite and the chat became one elsewhere meanwhile, the action
    // still sets true and does not undo it.
    const bool wasFavorite = state.isFavorite(conversationId);
    const bool wasLocked = chats::isLocked(state, conversationId);
    // Found by the same call that decides on the block entry, with no suspension in between, so it
    // has a value whenever that entry is offered.
    const std::optional<Member> peer = blockablePeer(state, conversation);

    QList<SheetAction> actions;
    // An empty startSelection converts to false and leaves out the select entry. This is what
    // allows the select branch below to call it untested, since calling an empty std::function
    // throws.
    for (const ChatSheetEntry &entry : chatSheetEntries(state, conversationId, bool(startSelection)))
        actions.append({entry.key, entry.icon, trIn(context, entry.label, {{QStringLiteral("name"), entry.name}}),
                        entry.danger});
    const std::optional<QString> chosen = co_await showContextSheet(context, actions, new ChatPeek(state, conversation));
    // No value means that nothing was chosen. The widget is tested as well, because the branches
    // below use it for translations and dialogs.
    if (!chosen || !guard)
        co_return;
    const QString action = *chosen;
    // The router can disappear during a wait, and navigation is then skipped. The lambda refers to
    // the guard in this coroutine's frame, so it must not be handed to something that outlives the
    // task.
    const auto go = [&routerGuard](const QString &path) {
        if (routerGuard)
            routerGuard->go(path);
    };
    using Operation = std::function<QCoro::Task<>()>;
    // chatSheetEntries makes no entry with this key, so it can only come from the context sheet
    // itself.
    if (action == QLatin1String("open")) {
        go(QStringLiteral("/c/%1").arg(conversationId));
    } else if (action == QLatin1String("read")) {
        const Operation read = [&state, conversationId] { return state.markRead(conversationId); };
        co_await runAction(context, read);
    } else if (action == QLatin1String("mute")) {
        co_await toggleMute(context, state, conversationId);
    } else if (action == QLatin1String("lock")) {
        if (wasLocked) {
            co_await unlockChat(context, state, conversationId);
        } else {
            // The layout is read after the sheet has closed, so the success text fits the window's
            // present size and not the one it had at opening.
            const bool rail = railLayout(context->window()->size());
            const QString success =
                trIn(context, rail ? QStringLiteral("chat_locked_done") : QStringLiteral("chat_locked_done_pull"));
            co_await lockChat(context, state, conversationId, success);
        }
    } else if (action == QLatin1String("block")) {
        if (peer)
            co_await toggleBlock(context, state, peer->userId, state.memberName(conversationId, peer->userId));
    } else if (action == QLatin1String("clear")) {
        co_await clearChat(context, state, conversationId);
    } else if (action == QLatin1String("info")) {
        if (routerGuard)
            routerGuard->push(QStringLiteral("/c/%1/info").arg(conversationId));
    } else if (action == QLatin1String("select")) {
        startSelection();
    } else if (action == QLatin1String("favorite")) {
        const Operation favorite = [&state, conversationId, wasFavorite] {
            return state.setFavorite(conversationId, !wasFavorite);
        };
        const QString success =
            trIn(context, wasFavorite ? QStringLiteral("favorite_removed") : QStringLiteral("favorite_added"));
        co_await runAction(context, favorite, success);
    } else if (action == QLatin1String("archive")) {
        const Operation archive = [&state, conversationId, wasArchived] {
            return state.setArchived(conversationId, !wasArchived);
        };
        const QString success =
            trIn(context, wasArchived ? QStringLiteral("chat_unarchived") : QStringLiteral("chat_archived"));
        co_await runAction(context, archive, success);
    } else if (action == QLatin1String("delete")) {
        const bool deleted = co_await deleteChat(context, state, conversationId);
        // Only a chat that is open needs to be left once it is gone. The lock state from before
        // the removal picks the list to return to, as the state may no longer know the chat.
        if (deleted && open && guard)
            go(wasLocked ? QStringLiteral("/locked") : QStringLiteral("/"));
    }
}

QCoro::Task<bool> deleteChat(QWidget *context, AppState &state, qint64 conversationId) {
    QPointer<QWidget> guard(context);
    const QString question = trIn(context, QStringLiteral("clear_chat_confirm"));
    const QString confirm = trIn(context, QStringLiteral("delete"));
    const bool confirmed = co_await confirmDialog(context, question, confirm, true);
    // The result is false when the user declines and when the widget has gone, and further down
    // when runAction reports no success. Callers can't tell these apart and should just stay where
    // they are.
    if (!confirmed || !guard)
        co_return false;
    const std::function<QCoro::Task<>()> remove = [&state, conversationId] {
        return state.clearConversation(conversationId, false);
    };
    const bool done = co_await runAction(context, remove);
    co_return done;
}

// The arguments are taken by value so that they live in the coroutine's frame; a reference to the
// caller's list could be gone after the first suspension.
QCoro::Task<> archiveChats(QPointer<QWidget> context, AppState &state, QList<qint64> ids) {
    if (!context)
        co_return;
    // One chat has its own text without a number, while three chats fill the placeholder with 3.
    const QString success = ids.size() == 1 ? trIn(context, QStringLiteral("chat_archived"))
                                            : trIn(context, QStringLiteral("chats_archived_n"),
                                                 {{QStringLiteral("n"), QString::number(ids.size())}});
    // Ends the selection before the requests start. The ids are a separate copy, so clearing it
    // does not touch them.
    state.selectChats(std::nullopt);
    // This lambda is itself a coroutine, and its captures live in the lambda object, not in the
    // coroutine's frame. The object must therefore exist until the last request is done, which the
    // named local ensures across the co_await below.
    const std::function<QCoro::Task<>()> archive = [&state, ids]() -> QCoro::Task<> {
        // The chats go one after the other. If the second of three throws, the first stays
        // archived and the third is not tried.
        for (qint64 id : ids)
            co_await state.setArchived(id, true);
    };
    co_await runAction(context, archive, success);
}

QCoro::Task<> deleteChats(QPointer<QWidget> context, AppState &state, QPointer<toolkit::Router> router,
                          QList<qint64> ids, std::optional<qint64> openId) {
    if (!context)
        co_return;
    const QString text = ids.size() == 1 ? trIn(context, QStringLiteral("clear_chat_confirm"))
                                         : trIn(context, QStringLiteral("chats_delete_confirm"),
                                              {{QStringLiteral("n"), QString::number(ids.size())}});
    const QString confirm = trIn(context, QStringLiteral("delete"));
    const bool confirmed = co_await confirmDialog(context, text, confirm, true);
    if (!confirmed || !context)
        co_return;
    // Placed after the confirmation, so that declining leaves the selection as it was.
    state.selectChats(std::nullopt);
    const std::function<QCoro::Task<>()> remove = [&state, ids]() -> QCoro::Task<> {
        for (qint64 id : ids)
            co_await state.clearConversation(id, false);
    };
    co_await runAction(context, remove);
    // The open page is left only if its chat was among the chosen ones; an openId without a value
    // means there is no page to leave. Both pointers are tested again because the requests were
    // another wait.
    if (context && router && openId && ids.contains(*openId))
        router->go(QStringLiteral("/"));
}

QCoro::Task<> markChatsRead(AppState &state, QList<qint64> ids) {
    // There is no widget here to report to, so runAction is not used. An exception from an awaited
    // task comes out at the co_await, and the try around the whole loop makes it skip the
    // remaining ids.
    try {
        // The unread count is looked up at each turn, not once beforehand, since the state can
        // change while an earlier request is awaited.
        for (qint64 id : ids)
            if (state.unreadCount(id) > 0)
                co_await state.markRead(id);
    } catch (const std::exception &) {
        // Marking read says nothing when it fails.
    }
}

QCoro::Task<> showChatListMenu(QWidget *context, AppState &state, toolkit::Router *router, QWidget *anchor,
                               std::function<void()> startSelection) {
    QPointer<QWidget> guard(context);
    QPointer<toolkit::Router> routerGuard(router);
    QList<QWidget *> items{
        iconMenuItem(context, QStringLiteral("select"), QStringLiteral("check_circle"), trIn(context, QStringLiteral("chats_select"))),
        iconMenuItem(context, QStringLiteral("read"), QStringLiteral("mark_chat_read"), trIn(context, QStringLiteral("chats_read_all"))),
        iconMenuItem(context, QStringLiteral("starred"), QStringLiteral("star"), trIn(context, QStringLiteral("starred_title"))),
    };
    auto *divider = new QWidget;
    divider->setFixedHeight(16);
    items.append(divider);
    // The assistant is offered only when the user is known and has it available.
    if (state.me() && state.me()->assistantAvailable())
        items.append(iconMenuItem(context, QStringLiteral("assistant"), QStringLiteral("smart_toy"),
                                  trIn(context, QStringLiteral("assistant"))));
    items.append(iconMenuItem(context, QStringLiteral("help"), QStringLiteral("help_outline"), trIn(context, QStringLiteral("help"))));
    // The menu opens at the lower left corner of the anchor. mapTo requires context to be an
    // ancestor of the anchor.
    const QPoint at = anchor->mapTo(context, QPoint(0, anchor->height()));
    const std::optional<QVariant> chosen = co_await showMenu(context, at, items);
    if (!chosen || !guard)
        co_return;
    const QString value = chosen->toString();
    if (value == QLatin1String("select")) {
        // The select item is offered unconditionally here, unlike on the context sheet, so callers
        // must pass a startSelection that holds a function.
        startSelection();
    } else if (value == QLatin1String("read")) {
        // The ids are collected before the first request, because the state's conversations may
        // change during a wait. Locked and archived chats keep their unread marks.
        QList<qint64> ids;
        for (const Conversation &conversation : state.sortedConversations())
            if (!chats::isLocked(state, conversation.id) && !state.archivedIds().contains(conversation.id))
                ids.append(conversation.id);
        co_await markChatsRead(state, ids);
    } else if (value == QLatin1String("starred")) {
        co_await openStarred(context, state, routerGuard);
    } else if (value == QLatin1String("assistant")) {
        openAssistant(context, state);
    } else if (value == QLatin1String("help")) {
        co_await openHelp(context, state);
    }
}
