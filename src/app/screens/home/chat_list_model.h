#pragma once

#include "api/message.h"
#include "state/app_state.h"
#include "state/message_search.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

using ChatFilter = AppState::ChatFilter;

// One conversation as the conversation list sees it.
struct ChatRow {
    qint64 id = 0;
    QString title;  // the display title for the signed-in user
    bool group = false;
    bool locked = false;
    bool archived = false;  // in the archived set and not locked
    int unread = 0;
    bool operator==(const ChatRow &) const = default;
};

// What the list is computed from: the state's conversation list and the loaded messages.
struct ChatListSource {
    QList<ChatRow> sorted;     // the listed conversations, newest last activity first
    QList<ChatRow> favorites;  // the favourite conversations (not locked, not left), same order
    QHash<qint64, QList<Message>> messages;
    QDateTime now;
};

// What the user chose: the filter, the search text, the conversation open
// beside the list, and the multi-selection (none while not selecting).
struct ChatListQuery {
    ChatFilter filter = ChatFilter::all;
    QString search;
    std::optional<qint64> openId;
    std::optional<QList<qint64>> selected;

    bool selecting() const { return selected.has_value(); }
    QString trimmedSearch() const { return search.trimmed(); }
};

// The working collections of the list, each in the order of the sorted conversations.
struct ChatListCollections {
    QList<ChatRow> visible;   // not locked
    QList<ChatRow> filtered;  // visible passed through the filter
    QList<ChatRow> archived;  // visible and archived
    QList<ChatRow> listed;    // what the list shows as tiles
    int archivedUnread = 0;   // archived conversations with unread messages
    int unreadTotal = 0;      // visible, unarchived conversations with unread messages
    QList<MessageHit> hits;   // message search over the filtered conversations
    QList<qint64> selectedListed;
    bool anyLocked = false;
};

// The search hit limit: exactly this many hits say that more may exist.
inline constexpr qsizetype chatSearchLimit = 100;

ChatListCollections computeChatList(const ChatListSource &source, const ChatListQuery &query);

// The kinds of rows of the scrolling list, in the order they can appear.
// `block`: a row that holds a widget of its screen (the top of the list, an
// empty state) and is as tall as that widget.
enum class ChatItemKind { searchHeader, conversation, favoritesButton, archivedRow, hitsHeader, hit, searchLimited, footer,
                          block };

// One row of the scrolling list. `key` names it across rebuilds (a
// conversation keeps its key when it moves); `id` is the conversation's id,
// `messageId` the hit's message; `count` is the archived row's number.
struct ChatItem {
    ChatItemKind kind = ChatItemKind::conversation;
    QString key;
    qint64 id = 0;
    qint64 messageId = 0;
    int count = 0;
    bool operator==(const ChatItem &) const = default;
};

// The rows of the scrolling list. `inListFooter`: the encryption footer is
// the list's last row rather than the pane's bottom bar.
QList<ChatItem> chatListItems(const ChatListCollections &collections, const ChatListQuery &query, bool inListFooter);

// What stands in place of the scrolling list when it has nothing to show.
enum class ChatEmptyState { none, noResults, noConversations, noConversationsContacts };
ChatEmptyState chatEmptyState(const ChatListCollections &collections, const QList<ChatItem> &items,
                              const ChatListQuery &query, bool hasContacts);

// The filter's empty text stands at the top of the list (another filter, no search, nothing listed).
bool showsFilterEmptyText(const ChatListCollections &collections, const ChatListQuery &query);

// The locked-chats row is shown at the top of the list: only without the
// rail, under the filter all, without search or selection, while locked
// chats exist, once revealed by a pull (or always with accessible navigation).
bool showsLockedRow(const ChatListCollections &collections, const ChatListQuery &query, bool railLayout,
                    bool revealed);
// A pull at the top may reveal the locked row now.
bool mayRevealLockedRow(const ChatListCollections &collections, const ChatListQuery &query);

// The footer is the pane's bottom bar: pinned, and no search or selection under way.
bool showsPinnedFooter(const ChatListQuery &query, bool pinned);
