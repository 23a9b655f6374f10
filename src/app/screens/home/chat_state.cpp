/*
 * Derives from the application state the plain values that the chat list and the search hits
 * display. listQuery and listSource supply the list with its filter, rows and loaded messages,
 * while tileView and hitView work out the content of a single row. The results carry values and
 * not widgets, and the caller passes in locale and time, so that rows built together agree on what
 * now means. The short times go through a cache shared by the whole process.
 */
#include "screens/home/chat_state.h"

#include "l10n/l10n.h"
#include "screens/chat/chat_people.h"
#include "screens/chat/painted/message_look.h"
#include "screens/chat/painted/message_preview.h"
#include "screens/home/chat_item_model.h"
#include "state/app_state.h"
#include "widgets/formatters.h"


#include <algorithm>

namespace chats {
namespace {

// formatShort answers the same text for every time within one minute of one
// day; a list of thousands of tiles asks for few of them, and each costs ICU
// formatters, so the answers are kept.
QString shortTime(const QLocale &locale, const QDateTime &time, const QDateTime &now) {
    // Shared by all callers and not locked, so this may only run on one thread.
    static QHash<QString, QString> known;
    // Dividing by 60 gives times within one minute the same key: 120 and 179 seconds both become
    // 2. The time zone is included because one instant reads differently in another zone, and the
    // current date because the text may change at midnight.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(locale.name(), QString::number(time.toSecsSinceEpoch() / 60),
                                 time.timeZone().id(), now.date().toString(Qt::ISODate));
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    // Dropping everything at once bounds the memory without tracking which entries are in use;
    // texts still needed are formatted again.
    if (known.size() > 4096)
        known.clear();
    const QString text = formatShort(locale, time, now);
    known.insert(key, text);
    return text;
}

}  // namespace

bool isLocked(const AppState &state, qint64 conversationId) { return state.isLocked(conversationId); }

bool locksOpen(const AppState &state) { return state.locksOpen(); }

ChatListQuery listQuery(const AppState &state, std::optional<qint64> openId) {
    ChatListQuery query{state.chatFilter, state.chatSearch, openId, std::nullopt};
    // The query keeps the difference between no selection, which stays without a value, and a
    // selection that is still empty, which becomes an empty list.
    if (const auto &selected = state.selectedChats())
        query.selected = QList<qint64>(selected->begin(), selected->end());
    return query;
}

ChatRow chatRow(const AppState &state, const Conversation &conversation) {
    ChatRow row;
    row.id = conversation.id;
    row.title = conversation.displayTitle(state.me() ? state.me()->id : 0);
    row.group = conversation.isGroup();
    row.locked = isLocked(state, conversation.id);
    row.archived = state.isArchived(conversation.id);
    row.unread = state.unreadCount(conversation.id);
    return row;
}

ChatListSource listSource(const AppState &state) {
    ChatListSource source;
    // The clock is read once, so that the whole list is built against the same moment.
    source.now = state.clock().now();
    for (const Conversation &conversation : state.sortedConversations()) {
        source.sorted.append(chatRow(state, conversation));
        source.messages.insert(conversation.id, state.messages(conversation.id));
    }
    for (const Conversation &conversation : state.favoriteChats()) {
        source.favorites.append(chatRow(state, conversation));
        // A favorite usually has its messages from the loop above; this covers one that is not
        // among the sorted conversations.
        if (!source.messages.contains(conversation.id))
            source.messages.insert(conversation.id, state.messages(conversation.id));
    }
    return source;
}

TileView tileView(const AppState &state, const Conversation &conversation, const QLocale &locale,
                  const QDateTime &now, bool open, std::optional<bool> selected) {
    const qint64 myId = state.me() ? state.me()->id : 0;
    TileView tile;
    tile.conversationId = conversation.id;
    tile.title = conversation.displayTitle(myId);
    tile.group = conversation.isGroup();
    tile.system = conversation.isSystem();
    // Only a direct chat has a peer with online state and a picture version. A group uses the
    // conversation's own version, and a system chat keeps the defaults.
    if (!tile.group && !tile.system) {
        if (const auto peer = conversation.other(myId)) {
            tile.peerId = peer->userId;
            const auto contact = state.contacts().find(peer->userId);
            // A peer who is not a contact, or whose online state is unknown, counts as offline.
            tile.online = contact != state.contacts().end() && contact->second.online.value_or(false);
            tile.avatarVersion = state.avatarVersionOf(peer->userId);
        }
    } else if (tile.group) {
        tile.avatarVersion = conversation.avatarVersion;
    }
    tile.ephemeral = conversation.ephemeralSeconds > 0;
    tile.unread = state.unreadCount(conversation.id);
    tile.muted = state.isMuted(conversation.id);
    tile.open = open;
    tile.selected = selected;

    const std::optional<Message> last =
        lastShownMessage(state.messages(conversation.id), conversation, l10n::languageOf(locale));
    // A chat that was never written in gets no time. The text then stays empty and the delegate
    // reserves no width for it.
    if (last || !state.neverWritten(conversation)) {
        tile.time = shortTime(locale, state.lastActivity(conversation), now);
        // Muting wins over unread messages: three unread in a muted chat leave the time plain.
        tile.timeEmphasis = tile.unread > 0 && !tile.muted;
    }
    // Typing takes the place of the preview, so status, sender and preview remain empty. value(0)
    // gives an empty name when the list has none, where an index access would fail.
    if (const auto typingKey = state.typingKey(conversation.id)) {
        const QStringList names = state.typingNames(conversation.id);
        tile.typing = l10n::tr(locale, *typingKey, {{QStringLiteral("name"), names.value(0)}});
    } else if (last) {
        const MessageLook look = messageLook(*last, conversation);
        // An own message counts as mine only if it looks like an ordinary bubble, which keeps
        // delivery ticks off notices that carry the user's id.
        const bool mine = last->senderId == myId && look == MessageLook::bubble;
        if (mine && !last->isDeleted())
            tile.status = tickState(*last, conversation, myId);
        // In a group the sender stands before the preview, except for own bubbles and system
        // chips.
        if (tile.group && !mine && look != MessageLook::systemChip)
            tile.sender = state.memberName(conversation.id, last->senderId) + l10n::colon(locale);
        tile.previewIcon = messagePreviewIcon(*last);
        tile.preview = messagePreview(locale, chatPeople(state, conversation.id), *last, conversation, false);
    }
    return tile;
}

HitView hitView(const AppState &state, const Conversation &conversation, const MessageHit &hit, const QLocale &locale,
                const QDateTime &now) {
    const qint64 myId = state.me() ? state.me()->id : 0;
    HitView view;
    view.conversationId = conversation.id;
    view.messageId = hit.message.id;
    view.title = conversation.displayTitle(myId);
    view.group = conversation.isGroup();
    if (!view.group && !conversation.isSystem())
        if (const auto peer = conversation.other(myId)) {
            view.peerId = peer->userId;
            view.avatarVersion = state.avatarVersionOf(peer->userId);
        }
    if (view.group)
        view.avatarVersion = conversation.avatarVersion;
    // Own hits are marked in both kinds of chat. Another person's name is added only in groups,
    // since in a direct chat the title already tells who wrote.
    if (hit.message.senderId == myId)
        view.sender = l10n::tr(locale, QStringLiteral("you")) + QStringLiteral(" : ");
    else if (view.group)
        view.sender = state.memberName(conversation.id, hit.message.senderId) + QStringLiteral(" : ");
    view.excerpt = hit.excerpt();
    view.time = shortTime(locale, hit.message.createdAt, now);
    return view;
}

}  // namespace chats
