/*
 * Turns a snapshot of conversations and the user's query into the rows of the scrolling list,
 * without widgets or stored state. computeChatList comes first: it splits the conversations by
 * locked and archived, filters them, then searches titles and messages. chatListItems flattens the
 * resulting collections into keyed rows, and chatEmptyState needs both the collections and those
 * rows. The other functions are yes-or-no decisions about the same list. Collections, rows and
 * query must belong together: pass on the query the collections were computed from.
 */
#include "screens/home/chat_list_model.h"

#include "state/text_fold.h"

namespace {

// Archived rows pass through the filter all, so that a search can still find them; computeChatList
// drops them again when there is no search. The other filters leave them out here.
QList<ChatRow> applyFilter(const ChatListSource &source, const QList<ChatRow> &visible, const ChatListQuery &query) {
    QList<ChatRow> kept;
    switch (query.filter) {
    case ChatFilter::all:
        return visible;
    case ChatFilter::unread:
        // The open conversation stays listed after its unread count falls to 0, so reading it does
        // not take it off the list. An empty openId equals no id.
        for (const ChatRow &row : visible)
            if (!row.archived && (row.unread >= 1 || row.id == query.openId))
                kept.append(row);
        return kept;
    case ChatFilter::favorites:
        // Favourites come from their own list, not from the visible rows, so the locked check has
        // to be repeated here.
        for (const ChatRow &row : source.favorites)
            if (!row.archived && !row.locked)
                kept.append(row);
        return kept;
    case ChatFilter::groups:
        for (const ChatRow &row : visible)
            if (!row.archived && row.group)
                kept.append(row);
        return kept;
    }
    return kept;
}

}  // namespace

ChatListCollections computeChatList(const ChatListSource &source, const ChatListQuery &query) {
    ChatListCollections out;
    for (const ChatRow &row : source.sorted) {
        if (row.locked) {
            out.anyLocked = true;
            // Leaving the loop here keeps a locked conversation out of visible, and so out of the
            // counts; only anyLocked tells that it exists.
            continue;
        }
        out.visible.append(row);
        if (row.archived) {
            out.archived.append(row);
            // Both totals count conversations, not messages: two archived ones with 5 and 2 unread
            // messages make archivedUnread 2 and leave unreadTotal alone.
            if (row.unread > 0)
                ++out.archivedUnread;
        } else if (row.unread >= 1) {
            ++out.unreadTotal;
        }
    }
    out.filtered = applyFilter(source, out.visible, query);

    const QString search = query.trimmedSearch();
    if (search.isEmpty()) {
        for (const ChatRow &row : out.filtered)
            if (!row.archived)
                out.listed.append(row);
    } else {
        // Text and titles are folded by the same function, so contains compares like with like.
        // Archived rows are not skipped in this branch.
        const QString folded = foldForSearch(search);
        for (const ChatRow &row : out.filtered)
            if (foldForSearch(row.title).contains(folded))
                out.listed.append(row);
        // Messages are searched in every filtered conversation, whether or not its title matched.
        // One without loaded messages adds an empty list.
        QList<QList<Message>> lists;
        lists.reserve(out.filtered.size());
        for (const ChatRow &row : out.filtered)
            lists.append(source.messages.value(row.id));
        out.hits = searchMessages(lists, search, source.now, chatSearchLimit);
    }

    if (query.selected) {
        // The result follows the order of the list, not of the choice, and drops ids that are not
        // listed: choosing 7, 3 and 9 while 3 and 7 are listed gives 3, 7.
        const QSet<qint64> chosen(query.selected->begin(), query.selected->end());
        for (const ChatRow &row : out.listed)
            if (chosen.contains(row.id))
                out.selectedListed.append(row.id);
    }
    return out;
}

// Rows appear in the order they are appended, so moving a block here moves it on screen.
QList<ChatItem> chatListItems(const ChatListCollections &collections, const ChatListQuery &query, bool inListFooter) {
    QList<ChatItem> items;
    const bool searching = !query.trimmedSearch().isEmpty();
    if (searching && !collections.listed.isEmpty())
        items.append({ChatItemKind::searchHeader, QStringLiteral("header-conversations")});
    for (const ChatRow &row : collections.listed)
        items.append({ChatItemKind::conversation, QStringLiteral("chat-%1").arg(row.id), row.id});
    if (query.filter == ChatFilter::favorites && !searching && !query.selecting())
        items.append({ChatItemKind::favoritesButton, QStringLiteral("favorites-button")});
    if (query.filter == ChatFilter::all && !searching && !collections.archived.isEmpty()) {
        ChatItem row{ChatItemKind::archivedRow, QStringLiteral("archived-row")};
        // With 12 archived conversations, 3 of them unread, the row shows 3; with none unread it
        // shows 12.
        row.count = collections.archivedUnread > 0 ? collections.archivedUnread : collections.archived.size();
        items.append(row);
    }
    if (!collections.hits.isEmpty())
        items.append({ChatItemKind::hitsHeader, QStringLiteral("header-messages")});
    for (const MessageHit &hit : collections.hits) {
        const qint64 conversationId = hit.message.conversationId;
        // The key holds both ids, so several hits in one conversation stay distinct rows: message
        // 17 of conversation 4 is "hit-4-17".
        items.append({ChatItemKind::hit, QStringLiteral("hit-%1-%2").arg(conversationId).arg(hit.message.id),
                      conversationId, hit.message.id});
    }
    if (collections.hits.size() == chatSearchLimit)
        items.append({ChatItemKind::searchLimited, QStringLiteral("search-limited")});
    // The footer needs a row before it. Alone it would make items non-empty and chatEmptyState
    // would answer none.
    if (inListFooter && query.filter == ChatFilter::all && !searching && !query.selecting() && !items.isEmpty())
        items.append({ChatItemKind::footer, QStringLiteral("e2ee-footer")});
    return items;
}

ChatEmptyState chatEmptyState(const ChatListCollections &collections, const QList<ChatItem> &items,
                              const ChatListQuery &query, bool hasContacts) {
    const bool searching = !query.trimmedSearch().isEmpty();
    const bool empty = !searching && query.filter != ChatFilter::all ? collections.listed.isEmpty() : items.isEmpty();
    // Another filter without a search is left to showsFilterEmptyText. Under the filter all, an
    // archived row alone is enough to count as not empty.
    if (!empty || (query.filter != ChatFilter::all && !searching))
        return ChatEmptyState::none;
    if (searching)
        return ChatEmptyState::noResults;
    return hasContacts ? ChatEmptyState::noConversationsContacts : ChatEmptyState::noConversations;
}

bool showsFilterEmptyText(const ChatListCollections &collections, const ChatListQuery &query) {
    return query.filter != ChatFilter::all && query.trimmedSearch().isEmpty() && collections.listed.isEmpty();
}

bool mayRevealLockedRow(const ChatListCollections &collections, const ChatListQuery &query) {
    return collections.anyLocked && query.filter == ChatFilter::all && !query.selecting() &&
           query.trimmedSearch().isEmpty();
}

bool showsLockedRow(const ChatListCollections &collections, const ChatListQuery &query, bool railLayout,
                    bool revealed) {
    // The reveal condition is checked again on each call, so a row already revealed hides while a
    // search or selection is under way.
    return !railLayout && revealed && mayRevealLockedRow(collections, query);
}

bool showsPinnedFooter(const ChatListQuery &query, bool pinned) {
    return pinned && query.trimmedSearch().isEmpty() && !query.selecting();
}
