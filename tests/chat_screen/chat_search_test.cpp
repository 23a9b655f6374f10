/*
 * Checks the search inside a conversation and the rules that choose its bottom bar and header
 * subtitle. A small fixed history and a fixed UTC time feed the search, which is run, stepped and
 * closed while its hits and counter are read back. The bar and the subtitle are decided by
 * priority, so their tables often set several facts at once and expect the first rule that holds
 * to win.
 */
#include "screens/chat/chat_facts.h"
#include "screens/chat/chat_search.h"

#include <gtest/gtest.h>

namespace {

// One fixed moment serves both the message times and the calls that take a time, so results don't
// depend on the machine's clock.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Ids also order the messages in time, one minute apart: id 1 lies 99940 s before now and id 5
// lies 99700 s before it, so a higher id is a newer message.
Message text(qint64 id, const QString &body) {
    Message message;
    message.id = id;
    message.conversationId = 5;
    message.kind = QStringLiteral("text");
    message.text = body;
    message.createdAt = now.addSecs(id * 60 - 100000);
    message.e2eeState = E2EEState::open;
    return message;
}

// Messages 1, 3 and 4 hold the same word with different accents and capitals; 2 and 5 don't, so
// the hits are not a plain run of ids.
QList<Message> history() {
    return {text(1, "Régate samedi"), text(2, "rien"), text(3, "la regate est annulée"), text(4, "REGATE ?"),
            text(5, "ok")};
}

}  // namespace

TEST(ChatScreenSearch, HitsNewestFirstWithFoldedMatching) {
    ChatSearch search;
    search.start();
    // The result is the id of the message to focus, the newest hit, and not a number of hits: it
    // is 4 although three messages match.
    EXPECT_EQ(search.run(history(), QStringLiteral("regate"), now), 4);
    EXPECT_EQ(search.hits(), (QList<qint64>{4, 3, 1}));
    EXPECT_EQ(search.counterText(), "1/3");
    EXPECT_TRUE(search.canStepOlder());
    EXPECT_FALSE(search.canStepNewer());
}

TEST(ChatScreenSearch, StepsStopAtEitherEnd) {
    ChatSearch search;
    search.run(history(), QStringLiteral("regate"), now);
    // A delta of +1 goes to an older hit and raises the counter, -1 goes back to a newer one. At
    // either end the step returns nothing and the counter stays as it was.
    struct Step {
        int delta;
        std::optional<qint64> focused;
        QString counter;
    };
    const QList<Step> steps{
        {-1, std::nullopt, "1/3"}, {+1, 3, "2/3"}, {+1, 1, "3/3"},
        {+1, std::nullopt, "3/3"}, {-1, 3, "2/3"},
    };
    for (int i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(search.step(steps[i].delta), steps[i].focused) << "step " << i;
        EXPECT_EQ(search.counterText(), steps[i].counter) << "step " << i;
    }
}

TEST(ChatScreenSearch, CounterByTextLengthAndHits) {
    struct Case {
        QString text;
        QString counter;
        bool older;
        bool newer;
    };
    const QList<Case> cases{
        {"r", "", false, false},      // one character: no search, no counter
        {" r  ", "", false, false},   // trimmed to one character
        {"zz", "0/0", false, false},  // nothing found
        {"ok", "1/1", false, false},
    };
    for (const Case &c : cases) {
        ChatSearch search;
        search.run(history(), c.text, now);
        EXPECT_EQ(search.counterText(), c.counter) << c.text.toStdString();
        EXPECT_EQ(search.canStepOlder(), c.older) << c.text.toStdString();
        EXPECT_EQ(search.canStepNewer(), c.newer) << c.text.toStdString();
    }
}

TEST(ChatScreenSearch, ClosingForgetsEverything) {
    ChatSearch search;
    search.start();
    search.run(history(), QStringLiteral("regate"), now);
    // Stepping first moves the index off 0, so the check after close() shows a reset and not a
    // value that never changed.
    search.step(+1);
    search.close();
    EXPECT_FALSE(search.searching());
    EXPECT_TRUE(search.hits().isEmpty());
    EXPECT_EQ(search.hitIndex(), 0);
    EXPECT_TRUE(search.text().isEmpty());
}

TEST(ChatScreenBottom, FirstRuleThatHoldsPicksTheBar) {
    struct Case {
        const char *name;
        ChatBottomFacts facts;
        ChatBottom expected;
    };
    ChatBottomFacts contact{.hasPeer = true, .peerActive = true, .peerContact = true};
    ChatBottomFacts stranger{.hasPeer = true, .peerActive = true};
    // The row for a peer who left has no peerActive and still expects the composer, so the contact
    // rule applies only to an active peer.
    const QList<Case> cases{
        {"system conversation", {.system = true, .restricted = true}, ChatBottom::readOnly},
        {"I blocked the peer", {.hasPeer = true, .blocked = true, .blockedMe = true, .restricted = true},
         ChatBottom::blocked},
        {"the peer blocked me", {.hasPeer = true, .blockedMe = true, .restricted = true}, ChatBottom::blockedByThem},
        {"restricted account", {.hasPeer = true, .restricted = true, .peerActive = true}, ChatBottom::restricted},
        {"restricted in a group", {.restricted = true, .group = true}, ChatBottom::restricted},
        {"peer not a contact", stranger, ChatBottom::notContact},
        {"peer left", {.hasPeer = true}, ChatBottom::composer},
        {"contact", contact, ChatBottom::composer},
        {"group", {.group = true}, ChatBottom::composer},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseChatBottom(c.facts), c.expected) << c.name;
}

TEST(ChatScreenHeader, SubtitleByFirstCaseThatHolds) {
    const QLocale english(QStringLiteral("en_GB"));
    struct Case {
        const char *name;
        ChatSubtitleFacts facts;
        QString expected;
    };
    // The last seen time is 300 s before now, hence 5 min. An online group still shows its
    // members, and an empty username leaves the bare @ sign.
    const QList<Case> cases{
        {"typing wins", {.typingKey = QStringLiteral("typing_one"), .typingName = "Bob", .system = true, .online = true},
         "Bob is typing…"},
        {"system", {.system = true, .group = true}, "Messages from the Velmora team"},
        {"group", {.group = true, .activeMembers = 3, .online = true}, "3 members"},
        {"online", {.online = true, .lastSeen = now, .username = "bob"}, "online"},
        {"last seen", {.lastSeen = now.addSecs(-300), .username = "bob"}, "seen 5 min ago"},
        {"username", {.username = "bob"}, "@bob"},
        {"no username", {}, "@"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chatSubtitle(english, c.facts, now), c.expected) << c.name;
}
