#include "qt_printers.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/chat_list_model.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

ChatRow row(qint64 id, const QString &title, int unread = 0, bool group = false, bool archived = false,
            bool locked = false) {
    return ChatRow{id, title, group, locked, archived, unread};
}

Message textMessage(qint64 id, qint64 conversationId, const QString &text) {
    Message message;
    message.id = id;
    message.conversationId = conversationId;
    message.senderId = 2;
    message.kind = QStringLiteral("text");
    message.text = text;
    message.createdAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC).addSecs(id);
    return message;
}

// Six conversations, newest first: an unread direct chat, a group, an
// archived chat with unread messages, a locked one, a read direct chat, an
// archived group.
ChatListSource sample() {
    ChatListSource source;
    source.now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    source.sorted = {row(1, QStringLiteral("Élodie Martin"), 2),
                     row(2, QStringLiteral("Équipe Voile"), 0, true),
                     row(3, QStringLiteral("Archivé Bob"), 1, false, true),
                     row(4, QStringLiteral("Secret Sam"), 5, false, false, true),
                     row(5, QStringLiteral("Zoé"), 0),
                     row(6, QStringLiteral("Vieux groupe"), 0, true, true)};
    source.favorites = {row(5, QStringLiteral("Zoé")), row(3, QStringLiteral("Archivé Bob"), 1, false, true)};
    source.messages.insert(1, {textMessage(11, 1, QStringLiteral("On se voit à la régate ?"))});
    source.messages.insert(4, {textMessage(41, 4, QStringLiteral("régate secrète"))});
    source.messages.insert(3, {textMessage(31, 3, QStringLiteral("La REGATE est annulée"))});
    return source;
}

QList<qint64> ids(const QList<ChatRow> &rows) {
    QList<qint64> out;
    for (const ChatRow &r : rows)
        out.append(r.id);
    return out;
}

QStringList keys(const QList<ChatItem> &items) {
    QStringList out;
    for (const ChatItem &item : items)
        out.append(item.key);
    return out;
}

}  // namespace

TEST(ChatListModel, FiltersKeepTheSortedOrderAndNeverShowLockedChats) {
    struct Case {
        ChatFilter filter;
        std::optional<qint64> openId;
        QList<qint64> listed;
    };
    const QList<Case> cases{
        {ChatFilter::all, {}, {1, 2, 5}},          // archived only behind their row
        {ChatFilter::unread, {}, {1}},             // archived unread (3) and locked unread (4) left out
        {ChatFilter::unread, 5, {1, 5}},           // the open conversation stays listed once read
        {ChatFilter::favorites, {}, {5}},          // favourites minus the archived one
        {ChatFilter::groups, {}, {2}},             // unarchived groups only
    };
    for (const Case &c : cases) {
        const ChatListCollections out = computeChatList(sample(), {c.filter, {}, c.openId, {}});
        EXPECT_EQ(ids(out.listed), c.listed) << int(c.filter);
        EXPECT_FALSE(ids(out.visible).contains(4));
    }
}

TEST(ChatListModel, CountsUnreadOutsideAndInsideTheArchive) {
    const ChatListCollections out = computeChatList(sample(), {});
    EXPECT_EQ(out.unreadTotal, 1) << "locked and archived chats do not count";
    EXPECT_EQ(out.archivedUnread, 1);
    EXPECT_EQ(ids(out.archived), (QList<qint64>{3, 6}));
    EXPECT_TRUE(out.anyLocked);
}

TEST(ChatListModel, SearchFoldsAccentsAndCaseAndReachesArchivedButNotLockedChats) {
    struct Case {
        QString search;
        QList<qint64> listed;
        QList<qint64> hitConversations;  // newest first
    };
    const QList<Case> cases{
        {QStringLiteral("elo"), {1}, {}},
        {QStringLiteral("EQUIPE"), {2}, {}},
        {QStringLiteral("archive"), {3}, {}},                 // archived chats are searched like the others
        {QStringLiteral("secret"), {}, {}},                   // locked: neither title nor messages
        {QStringLiteral("  régate "), {}, {3, 1}},            // trimmed, folded: "REGATE" matches
        {QStringLiteral("z"), {5}, {}},                       // one character filters titles, finds no message
        {QStringLiteral("   "), {1, 2, 5}, {}},               // spaces only count as no search
    };
    for (const Case &c : cases) {
        const ChatListCollections out = computeChatList(sample(), {ChatFilter::all, c.search, {}, {}});
        EXPECT_EQ(ids(out.listed), c.listed) << c.search.toStdString();
        QList<qint64> hits;
        for (const MessageHit &hit : out.hits)
            hits.append(hit.message.conversationId);
        EXPECT_EQ(hits, c.hitConversations) << c.search.toStdString();
    }
}

TEST(ChatListModel, ItemsFollowTheListOrder) {
    // No search: tiles, the archived row with its unread count, the footer.
    ChatListQuery plain;
    EXPECT_EQ(keys(chatListItems(computeChatList(sample(), plain), plain, true)),
              (QStringList{"chat-1", "chat-2", "chat-5", "archived-row", "e2ee-footer"}));
    EXPECT_EQ(chatListItems(computeChatList(sample(), plain), plain, true)[3].count, 1);
    // A pinned footer is no row; selecting drops it too.
    EXPECT_FALSE(keys(chatListItems(computeChatList(sample(), plain), plain, false)).contains("e2ee-footer"));
    ChatListQuery selecting;
    selecting.selected = QList<qint64>{2, 3};
    const ChatListCollections chosen = computeChatList(sample(), selecting);
    EXPECT_FALSE(keys(chatListItems(chosen, selecting, true)).contains("e2ee-footer"));
    EXPECT_EQ(chosen.selectedListed, QList<qint64>{2}) << "only listed conversations count";

    // A search: the heading, tiles, the hits heading, hits; no archived row, no footer.
    const ChatListQuery search{ChatFilter::all, QStringLiteral("voi"), {}, {}};
    ChatListSource source = sample();
    source.messages[1].append(textMessage(12, 1, QStringLiteral("Voilà !")));
    EXPECT_EQ(keys(chatListItems(computeChatList(source, search), search, true)),
              (QStringList{"header-conversations", "chat-2", "header-messages", "hit-1-12", "hit-1-11"}));

    // Favourites: the manage button after the tiles, also when none is listed.
    ChatListQuery favorites{ChatFilter::favorites, {}, {}, {}};
    EXPECT_EQ(keys(chatListItems(computeChatList(sample(), favorites), favorites, true)),
              (QStringList{"chat-5", "favorites-button"}));
    source.favorites.clear();
    EXPECT_EQ(keys(chatListItems(computeChatList(source, favorites), favorites, true)),
              QStringList{"favorites-button"});
    EXPECT_TRUE(showsFilterEmptyText(computeChatList(source, favorites), favorites));
}

TEST(ChatListModel, ExactlyAHundredHitsSayTheSearchWasLimited) {
    for (const int count : {99, 100, 130}) {
        ChatListSource source = sample();
        QList<Message> many;
        for (int i = 1; i <= count; ++i)
            many.append(textMessage(1000 + i, 5, QStringLiteral("bonjour %1").arg(i)));
        source.messages.insert(5, many);
        const ChatListQuery query{ChatFilter::all, QStringLiteral("bonjour"), {}, {}};
        const ChatListCollections out = computeChatList(source, query);
        EXPECT_EQ(out.hits.size(), std::min(count, 100));
        EXPECT_EQ(keys(chatListItems(out, query, true)).contains("search-limited"), count >= 100) << count;
    }
}

TEST(ChatListModel, EmptyStatesAndTheLockedRow) {
    ChatListSource none;
    struct Case {
        ChatListQuery query;
        bool contacts;
        ChatEmptyState expected;
    };
    const QList<Case> cases{
        {{}, false, ChatEmptyState::noConversations},
        {{}, true, ChatEmptyState::noConversationsContacts},
        {{ChatFilter::all, QStringLiteral("xyz"), {}, {}}, true, ChatEmptyState::noResults},
        {{ChatFilter::groups, {}, {}, {}}, true, ChatEmptyState::none},  // the filter's own text instead
    };
    for (const Case &c : cases) {
        const ChatListCollections out = computeChatList(none, c.query);
        EXPECT_EQ(chatEmptyState(out, chatListItems(out, c.query, true), c.query, c.contacts), c.expected);
    }
    const ChatListCollections full = computeChatList(sample(), {});
    EXPECT_EQ(chatEmptyState(full, chatListItems(full, {}, true), {}, true), ChatEmptyState::none);

    // The locked row: only revealed, only without rail, search, selection or another filter.
    const ChatListQuery plain;
    EXPECT_TRUE(showsLockedRow(full, plain, false, true));
    EXPECT_FALSE(showsLockedRow(full, plain, false, false));
    EXPECT_FALSE(showsLockedRow(full, plain, true, true));
    EXPECT_FALSE(showsLockedRow(full, {ChatFilter::all, QStringLiteral("a"), {}, {}}, false, true));
    EXPECT_FALSE(showsLockedRow(full, {ChatFilter::unread, {}, {}, {}}, false, true));
    EXPECT_FALSE(showsLockedRow(full, {ChatFilter::all, {}, {}, QList<qint64>{}}, false, true));
    EXPECT_FALSE(mayRevealLockedRow(computeChatList(none, plain), plain)) << "nothing locked";
}

// The model turns one list of rows into another by moves, inserts and
// removals, never a reset, and ends with exactly the new rows; what a tile
// shows comes from the source given with the rows.
TEST(ChatItemModel, ReportsMovesAndChangesNeverAReset) {
    const auto entries = [](const QList<qint64> &ids) {
        QList<ChatListEntry> out;
        for (qint64 id : ids) {
            ChatListEntry entry;
            entry.item = {ChatItemKind::conversation, QStringLiteral("chat-%1").arg(id), id};
            out.append(entry);
        }
        return out;
    };
    QHash<qint64, int> unread;
    const ChatItemModel::TileSource tiles = [&unread](qint64 id) {
        TileView tile{id};
        tile.unread = unread.value(id);
        return tile;
    };
    ChatItemModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    model.setEntries(entries({1, 2, 3, 4}), tiles);
    EXPECT_EQ(inserts.size(), 1) << "a first fill is one insertion";
    EXPECT_EQ(model.tile(2).unread, 0);

    // A message in conversation 3: it moves to the top with its badge.
    unread[3] = 1;
    changes.clear();
    model.setEntries(entries({3, 1, 2, 4}), tiles);
    EXPECT_EQ(moves.size(), 1);
    EXPECT_EQ(inserts.size(), 1);
    ASSERT_EQ(changes.size(), 1) << "the rows' contents are reported once";
    EXPECT_EQ(model.tile(0).conversationId, 3);
    EXPECT_EQ(model.tile(0).unread, 1);

    // The same order again: no move.
    model.setEntries(entries({3, 1, 2, 4}), tiles);
    EXPECT_EQ(moves.size(), 1);

    // Random rounds of removals, insertions and shuffles end in the target rows.
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        QList<qint64> target;
        for (qint64 id = 1; id <= 30; ++id)
            if (random.bounded(3) != 0)
                target.append(id);
        for (int i = int(target.size()) - 1; i > 0; --i)
            std::swap(target[i], target[random.bounded(i + 1)]);
        const QList<ChatListEntry> wanted = entries(target);
        model.setEntries(wanted, tiles);
        ASSERT_EQ(model.entries(), wanted) << round;
    }
    EXPECT_TRUE(resets.isEmpty());
}
