/*
 * Checks the rules behind the message list on hand-built data, with no window and no service. The
 * message tests share small builders; what is shown is expressed as indexes into the full list,
 * not as copies of messages, so a plan for a row needs both lists. The remaining tests cover row
 * geometry, the bubble's outline, emoji counting, the snow cap's seed and the backdrop blur, each
 * on plain values.
 */
#include "screens/chat/list/displayed_messages.h"
#include "screens/chat/list/glass_bubble.h"
#include "screens/chat/list/message_bubble.h"
#include "screens/chat/list/row_stack.h"
#include "widgets/glass.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Noon leaves room on both sides: offsets of some minutes stay on the same day, and 24 * 60
// minutes land on the next one.
const QDateTime base(QDate(2026, 3, 10), QTime(12, 0));  // local time

Message message(qint64 id, int minutes, qint64 sender = 2, const QString &kind = QStringLiteral("text")) {
    Message m;
    m.id = id;
    m.senderId = sender;
    m.kind = kind;
    m.text = QStringLiteral("m%1").arg(id);
    m.createdAt = base.addSecs(minutes * 60);
    return m;
}

// Oldest first, with id and minute both equal to i, so the message with id n stands at index n -
// 1.
QList<Message> history(int count) {
    QList<Message> all;
    for (int i = 1; i <= count; ++i)
        all.append(message(i, i));
    return all;
}

// Turns indexes into ids, so that expectations can name messages and don't depend on positions in
// the list.
QList<qint64> idsOf(const QList<Message> &all, const QList<qsizetype> &shown) {
    QList<qint64> ids;
    for (const qsizetype index : shown)
        ids.append(all[index].id);
    return ids;
}

const auto noneBlank = [](const Message &) { return false; };

TEST(ChatListRules, KeyChangesStandBeforeTheFirstMessageNotOlderThanThem) {
    // Messages at minutes 10, 20 and 30.
    const QList<Message> all{message(1, 10), message(2, 20), message(3, 30)};
    const QList<qsizetype> shown{0, 1, 2};
    struct Case {
        int minute;
        qsizetype aboveMessage;  // -1: under the newest message
        const char *why;
    };
    const Case cases[] = {
        {5, 0, "before every message: above the oldest"},
        {10, 0, "exactly at a message's time: above that message"},
        {15, 1, "between two messages: above the later one"},
        {20, 1, "at the second message's time"},
        {30, 2, "at the newest message's time: above it"},
        {31, -1, "after every message: under the newest"},
    };
    for (const Case &c : cases) {
        // A single note per case, so the counts below can only be 0 or 1.
        const QList<KeyNote> notes{{base.addSecs(c.minute * 60), 7, QStringLiteral("Bob")}};
        // Goes through all rows, since the note has to appear once and nowhere else. With the note
        // at minute 15, row 0 (minute 10) is older and gets none, row 1 (minute 20) gets it, and
        // row 2 gets none although it is later than the note too.
        for (qsizetype index = 0; index < shown.size(); ++index) {
            const RowPlan plan = planRow(all, shown, index, notes);
            EXPECT_EQ(plan.notesAbove.size(), index == c.aboveMessage ? 1 : 0) << c.why << ", message " << index;
            EXPECT_EQ(plan.notesBelow.size(), c.aboveMessage == -1 && index == shown.size() - 1 ? 1 : 0)
                << c.why << ", message " << index;
        }
    }
}

TEST(ChatListRules, DayChipsAndRunsFollowDaysSendersAndSystemMessages) {
    // The fifth message has the same sender as the system message before it, and the sixth has the
    // same sender as the fifth. Their new runs therefore come from the system message and from the
    // change of day, not from the sender.
    QList<Message> all{message(1, 0, 2), message(2, 1, 2), message(3, 2, 3), message(4, 3, 3, QStringLiteral("system")),
                       message(5, 4, 3), message(6, 24 * 60, 3)};
    QList<qsizetype> shown{0, 1, 2, 3, 4, 5};
    struct Expect {
        bool dayChip;
        bool startsRun;
    };
    const Expect expected[] = {
        {true, true},    // the first message
        {false, false},  // same sender, same day
        {false, true},   // another sender
        {false, false},  // a system message by the same sender
        {false, true},   // after a system message
        {true, true},    // the next day
    };
    for (qsizetype index = 0; index < shown.size(); ++index) {
        const RowPlan plan = planRow(all, shown, index, {});
        EXPECT_EQ(plan.dayChip, expected[index].dayChip) << "message " << index + 1;
        EXPECT_EQ(plan.startsRun, expected[index].startsRun) << "message " << index + 1;
    }
}

TEST(ChatListRules, AJumpOpensAWindowOnlyWithElevenNewerMessages) {
    const QList<Message> all = history(30);
    struct Case {
        qint64 focus;
        std::optional<qint64> windowEnd;
    };
    // The window ends ten messages after the focus. For 19 that is 29, which leaves out 30; for 20
    // it would be 30, the newest, so there is nothing to cut and no window.
    const Case cases[] = {
        {1, 11},             // ten messages after it are shown
        {19, 29},            // eleven newer: a window that leaves the newest out
        {20, std::nullopt},  // one of the eleven newest
        {30, std::nullopt},
    };
    for (const Case &c : cases) {
        const JumpTarget target = jumpTarget(all, c.focus);
        EXPECT_TRUE(target.found);
        EXPECT_EQ(target.windowEnd, c.windowEnd) << "focus " << c.focus;
    }
    EXPECT_FALSE(jumpTarget(all, 99).found) << "a message that is not loaded";

    QList<Message> pendingEnd = all;
    // The tenth message after 19 is at index 18 + 10 = 28, which now has the id -1. A message
    // without a stored id can't serve as the window's end, so no window opens.
    pendingEnd[28].id = -1;  // my two newest messages are not stored yet
    pendingEnd[29].id = -2;
    EXPECT_EQ(jumpTarget(pendingEnd, 19).windowEnd, std::nullopt);
}

TEST(ChatListRules, TheWindowCutsAfterItsEndUntilMyOwnSendOrItsEndIsNewest) {
    QList<Message> all = history(30);
    // The end itself is still shown: ids 1 to 11, eleven messages.
    DisplayedMessages shown = displayedMessages(all, 11, noneBlank);
    EXPECT_FALSE(shown.windowDropped);
    EXPECT_EQ(idsOf(all, shown.shown).last(), 11);
    EXPECT_EQ(shown.shown.size(), 11);

    all.append(message(31, 40, 5));  // someone else writes: the window stays
    shown = displayedMessages(all, 11, noneBlank);
    EXPECT_FALSE(shown.windowDropped);
    EXPECT_EQ(shown.shown.size(), 11);

    // displayedMessages isn't told who the user is, so the message itself has to show that it is
    // an own send; here it carries a negative id, as messages not stored yet do.
    Message mine = message(-1, 41, 1);
    all.append(mine);  // my own send, still pending, closes it
    shown = displayedMessages(all, 11, noneBlank);
    EXPECT_TRUE(shown.windowDropped);
    EXPECT_EQ(shown.shown.size(), all.size());

    EXPECT_TRUE(displayedMessages(history(30), 30, noneBlank).windowDropped) << "its end is the newest message";
    EXPECT_TRUE(displayedMessages(history(30), 0, noneBlank).windowDropped) << "nothing older than its end";
}

TEST(ChatListRules, BlankMessagesAreLeftOut) {
    const QList<Message> all = history(5);
    const DisplayedMessages shown = displayedMessages(all, std::nullopt, [](const Message &m) { return m.id % 2 == 0; });
    EXPECT_EQ(idsOf(all, shown.shown), (QList<qint64>{1, 3, 5}));
}

TEST(ChatListRules, RowStackFindsRowsFromTheBottom) {
    RowStack stack(8);
    // Row 0 is the lowest. The 8 given to the constructor is the space under the first row and
    // over the last one, and positions are measured upwards from the bottom.
    stack.assign({10, 20, 30});
    EXPECT_EQ(stack.contentHeight(), 8 + 60 + 8);
    // 8 + 10 = 18 for the bottom of row 1, and 8 + 10 + 20 + 30 = 68 for the top of row 2.
    EXPECT_EQ(stack.bottomOf(1), 18);
    EXPECT_EQ(stack.topOf(2), 68);
    // A row includes its bottom edge but not its top edge: 17 is still row 0, 18 is already row 1.
    // Points in the space below or beyond the content go to the nearest row, so 0 gives row 0 and
    // 500 gives row 2.
    const std::pair<qint64, qsizetype> points[] = {{0, 0}, {8, 0}, {17, 0}, {18, 1}, {37, 1}, {38, 2}, {67, 2}, {500, 2}};
    for (const auto &[fromBottom, row] : points)
        EXPECT_EQ(stack.rowAt(fromBottom), row) << fromBottom;
    // Growing row 0 from 10 to 15 has to move the rows above it up by 5. The appended row then
    // reaches from 73 to 78, and the point 74 lies in it.
    stack.setHeight(0, 15);
    stack.append({5});
    EXPECT_EQ(stack.topOf(3), 8 + 15 + 20 + 30 + 5);
    EXPECT_EQ(stack.rowAt(8 + 15 + 20 + 30 + 1), 3);
}

TEST(ChatListRules, TheTailPointsOutBesideTheBubble) {
    struct Case {
        qreal height;
        qreal tipY;
    };
    // The tip's height above the bubble's bottom isn't fixed: it lies 10 above it for a bubble of
    // 40, but 66 above it for one of 100.
    for (const Case c : {Case{40, 30}, Case{100, 34}}) {
        const GlassBubbleShape left{true, false, false, Qt::white};
        const QRectF rect(20, 0, 100, c.height);
        const QRectF bounds = left.outerPath(rect).boundingRect();
        EXPECT_DOUBLE_EQ(bounds.left(), 10) << "10 px out on the sender's side";
        // The outline reaches out to x = 10, so a point at x = 11 is inside only close to the tip;
        // this pins the tip's height as well as its reach.
        EXPECT_TRUE(left.outerPath(rect).contains(QPointF(11, c.tipY - 0.5))) << c.height;
        const GlassBubbleShape right{true, true, false, Qt::white};
        EXPECT_DOUBLE_EQ(right.outerPath(rect).boundingRect().right(), 130);
    }
    // Without a tail, the outline's bounds are exactly the rectangle.
    const GlassBubbleShape plain{false, false, false, Qt::white};
    EXPECT_EQ(plain.outerPath(QRectF(20, 0, 100, 40)).boundingRect(), QRectF(20, 0, 100, 40));
    EXPECT_NE(plain, (GlassBubbleShape{false, false, false, Qt::red})) << "the rim colour counts";
}

TEST(ChatListRules, OneToThreeEmojiMakeAJumboText) {
    // Counts what the reader sees as one emoji, not code points: the thumb with its skin tone, the
    // flag made of two letters and the family held together by joiners are one each. Spaces are
    // ignored. A fourth emoji or other text gives 0, and digits and # count only as part of a
    // keycap sequence.
    const std::pair<QString, int> cases[] = {
        {QStringLiteral("😀"), 1},
        {QStringLiteral(" 😀 👍🏽 "), 2},
        {QStringLiteral("🇫🇷😀👨‍👩‍👧"), 3},
        {QStringLiteral("1\uFE0F\u20E3"), 1},
        {QStringLiteral("😀😀😀😀"), 0},
        {QStringLiteral("😀 ok"), 0},
        {QStringLiteral("123"), 0},
        {QStringLiteral("#"), 0},
        {QString(), 0},
    };
    for (const auto &[text, count] : cases)
        EXPECT_EQ(MessageBubble::jumboEmojiCount(text), count) << text.toStdString();
}

// A message's cap of snow keeps its seed on every build; the seed follows the absolute id and the client id's
// hash, where the cap's outline repeats every 997.
TEST(ChatListRules, TheCapSeedIsStablePerMessage) {
    const auto seedOf = [](qint64 id, std::optional<QString> clientId) {
        Message m = message(id, 0);
        m.clientId = std::move(clientId);
        return MessageBubble::capSeed(m);
    };
    // Without a client id the seed is the absolute id modulo 997: 1002 - 997 = 5.
    const struct {
        qint64 id;
        std::optional<QString> clientId;
        int seed;
        const char *why;
    } idOnly[] = {
        {0, std::nullopt, 0, "nothing to go by"},
        {5, std::nullopt, 5, "the id alone without a client id"},
        {-5, std::nullopt, 5, "a message not stored yet counts its id's size"},
        {1002, std::nullopt, 5, "the outline of 1002 is that of 5"},
    };
    for (const auto &c : idOnly)
        EXPECT_EQ(seedOf(c.id, c.clientId), c.seed) << c.why;
    const QString client = QStringLiteral("c-7f3a9e");
    // The value itself isn't pinned to a number; the checks below describe how other seeds relate
    // to it.
    const int withClient = seedOf(5, client);
    EXPECT_EQ(seedOf(5, client), withClient) << "the same on every build";
    EXPECT_EQ(seedOf(5 + 997, client), withClient);
    // The sum wraps: if withClient were 996, the next id would give 0.
    EXPECT_EQ(seedOf(6, client), (withClient + 1) % 997) << "the id adds to the client id's part";
    EXPECT_NE(seedOf(5, QStringLiteral("c-7f3a9f")), withClient) << "other client ids, other caps";
    // min() + 1 is the lowest id whose absolute value fits into a qint64. At both extremes, adding
    // the client id's part before reducing the id could overflow, and the seed could leave the
    // range 0 to 996.
    for (const qint64 id : {qint64(1), qint64(996), std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() + 1}) {
        const int seed = seedOf(id, client);
        EXPECT_GE(seed, 0);
        EXPECT_LT(seed, 997);
    }
}

TEST(ChatListRules, TheBackdropBlurSpreadsEachChannelOnItsOwn) {
    // A red square on opaque blue: the blur spreads the red evenly around it and leaves alpha and blue alone.
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    // The square has the same full blue as the ground, so red is the one channel with an edge to
    // blur. A change in blue or alpha would mean that the channels mix.
    image.fill(QColor(0, 0, 255));
    for (int y = 18; y <= 22; ++y)
        for (int x = 18; x <= 22; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 255));
    blurImage(image, 3);
    const QColor centre = image.pixelColor(20, 20);
    EXPECT_LT(centre.red(), 255);
    EXPECT_GT(centre.red(), image.pixelColor(20, 26).red());
    EXPECT_GT(image.pixelColor(20, 26).red(), 0) << "red reaches beyond the square";
    // (26, 20) lies 4 px beyond the square's last column, 22, and the other three points lie
    // equally far out. The tolerance of 1 leaves room for rounding.
    for (const QPoint at : {QPoint(14, 20), QPoint(26, 20), QPoint(20, 14), QPoint(20, 26)})
        EXPECT_NEAR(image.pixelColor(at).red(), image.pixelColor(26, 20).red(), 1) << "evenly on every side";
    EXPECT_EQ(image.pixelColor(2, 2).red(), 0) << "far away nothing changes";
    // The two corners check the image's border: a blur that counted pixels outside the image as
    // transparent black would lower alpha and blue there.
    for (const QPoint at : {QPoint(0, 0), QPoint(20, 20), QPoint(40, 40)}) {
        EXPECT_EQ(image.pixelColor(at).alpha(), 255);
        EXPECT_EQ(image.pixelColor(at).blue(), 255);
    }
}

} // namespace
