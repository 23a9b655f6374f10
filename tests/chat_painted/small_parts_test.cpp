/*
 * Checks the small painted parts of a chat: delivery ticks, reactions pill, sending bar, alert
 * card and the chips between messages. Rules that need no painting are tested as tables over plain
 * functions such as tickState, summarizeReactions and alertLook. The rest is tested through the
 * pieces themselves, by asking hitAt what lies under a point or by painting into a QImage and
 * reading its pixels. Pieces that are hit or painted as rows first get their width through
 * heightForWidth.
 */
#include "chat_painted_fixtures.h"
#include "screens/chat/painted/alert_message_card.h"
#include "screens/chat/painted/chat_chips.h"
#include "screens/chat/painted/reactions_pill.h"
#include "screens/chat/painted/sending_bar.h"
#include "screens/chat/painted/status_ticks.h"
#include "seasonal/winter_look.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace chat_pieces_test;

namespace {

Conversation withMarks(QList<std::tuple<qint64, std::optional<qint64>, std::optional<qint64>, bool>> members) {
    Conversation result = conversation();
    result.members = {Member{.userId = me}};
    for (const auto &[id, read, delivered, left] : members) {
        Member member{.userId = id};
        member.lastReadMessageId = read;
        member.lastDeliveredMessageId = delivered;
        if (left)
            member.leftAt = QDateTime::currentDateTimeUtc();
        result.members.append(member);
    }
    return result;
}

Reaction reaction(const char *emoji, QList<qint64> users) { return {QString::fromUtf8(emoji), users}; }

}  // namespace

// The weakest mark among the other active members decides. For message 40, marks of 39 read and 40
// delivered give "delivered", and 41 read with 12 delivered gives "read", because reading implies
// receiving. With Alice at read and Bob at delivered the result is "delivered"; if Bob has no
// marks it drops to "sent".
TEST(ChatPiecesTicks, StateFollowsSendingAndEveryOtherMembersMarks) {
    Message message = memberMessage(QStringLiteral("text"), QStringLiteral("hi"), me);  // id 40
    const struct {
        const char *name;
        SendState send;
        Conversation conversation;
        TickState state;
    } cases[]{
        {"failed", SendState::failed, withMarks({{alice, 99, 99, false}}), TickState::failed},
        {"pending", SendState::pending, withMarks({{alice, 99, 99, false}}), TickState::pending},
        {"nobody else is active", SendState::sent, withMarks({{alice, 99, 99, true}}), TickState::sent},
        {"no marks", SendState::sent, withMarks({{alice, {}, {}, false}}), TickState::sent},
        {"delivered", SendState::sent, withMarks({{alice, 39, 40, false}}), TickState::delivered},
        {"read", SendState::sent, withMarks({{alice, 40, 40, false}}), TickState::read},
        {"read with an older delivery mark", SendState::sent, withMarks({{alice, 41, 12, false}}), TickState::read},
        {"one read, one only received", SendState::sent, withMarks({{alice, 40, 40, false}, {bob, 0, 40, false}}),
         TickState::delivered},
        {"one read, one nothing", SendState::sent, withMarks({{alice, 40, 40, false}, {bob, {}, {}, false}}),
         TickState::sent},
        {"a member who left does not hold it back", SendState::sent,
         withMarks({{alice, 40, 40, false}, {bob, {}, {}, true}}), TickState::read},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A failed or pending send has to win over the marks, which is why those rows carry 99,
        // well past id 40.
        message.sendState = c.send;
        EXPECT_EQ(tickState(message, c.conversation, me), c.state);
    }
}

TEST(ChatPiecesTicks, ReadIsLightBlueAndTheRestInTheTextColour) {
    // Paints one state on white and returns two pixel counts: the light blue ones and all that are
    // no longer white.
    const auto blueColumns = [](TickState state) {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        StatusTicks(state, Qt::black, QLocale(QStringLiteral("en"))).paint(painter, QRect(0, 0, 15, 15));
        painter.end();
        int blue = 0;
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each comparison adds 0 or 1. White has red 255 and is not counted, and neither
                // is the soft edge of a black line: in a grey, red equals blue, so it cannot be
                // above 200 and below 160 at once.
                blue += c.blue() > 200 && c.red() < 160;
                ink += c != QColor(Qt::white);
            }
        return std::pair{blue, ink};
    };
    // The ink count keeps this from passing on an empty picture, which would have no blue either.
    for (const TickState state : {TickState::failed, TickState::pending, TickState::sent, TickState::delivered}) {
        const auto [blue, ink] = blueColumns(state);
        EXPECT_EQ(blue, 0) << static_cast<int>(state);
        EXPECT_GT(ink, 10) << static_cast<int>(state);
    }
    EXPECT_GT(blueColumns(TickState::read).first, 10);
    EXPECT_EQ(StatusTicks(TickState::read, Qt::black, QLocale(QStringLiteral("de"))).accessibleText(),
              QStringLiteral("Gelesen"));
}

TEST(ChatPiecesReactions, PillShowsTheThreeMostChosenAndTheTotal) {
    // The five emoji have 1, 2, 1, 3 and 1 users: d and b lead, and a takes the third place
    // because it comes before c and e. The total of 8 counts reactions, not people, and includes
    // the emoji that are not shown.
    const struct {
        const char *name;
        QList<Reaction> reactions;
        ReactionsSummary summary;
    } cases[]{
        {"one user", {reaction("👍", {2})}, {{"👍"}, 1}},
        {"two users of one emoji", {reaction("👍", {2, 3})}, {{"👍"}, 2}},
        {"five emoji, most chosen first, ties in order",
         {reaction("a", {1}), reaction("b", {1, 2}), reaction("c", {3}), reaction("d", {1, 2, 3}), reaction("e", {2})},
         {{"d", "b", "a"}, 8}},
        {"none", {}, {{}, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summarizeReactions(c.reactions), c.summary);
    }
    ReactionsPill pill({reaction("👍", {2, 3})}, context().theme, QLocale(QStringLiteral("en")));
    const int height = pill.heightForWidth(300);
    EXPECT_EQ(pill.hitAt(QPoint(pill.naturalWidth() / 2, height / 2)).action, QStringLiteral("reactions"));
    // A point 20 beyond the natural width gives an empty hit, so a tap beside the pill does not
    // open the reactions.
    EXPECT_TRUE(pill.hitAt(QPoint(pill.naturalWidth() + 20, height / 2)).isEmpty());
}

TEST(ChatPiecesSendingBar, PercentIsRoundedDown) {
    // 0.999 must stay at 99, so that 100 appears only when the sending is complete. Values outside
    // 0 to 1 are clamped, and NaN needs care of its own: it compares false with everything, and
    // converting it to int is undefined.
    const std::pair<double, int> cases[]{{0.999, 99}, {1.0, 100}, {0.5, 50}, {0.0, 0}, {-1, 0}, {7, 100}, {std::nan(""), 0}};
    for (const auto &[fraction, percent] : cases)
        EXPECT_EQ(SendingBar::percent(fraction), percent) << fraction;
    // "42 %" is four characters long, so just the end is compared and the words before it are free
    // to change.
    EXPECT_EQ(SendingBar(0.42, true, Qt::black, QLocale(QStringLiteral("en"))).accessibleText().right(4),
              QStringLiteral("42 %"));
}

TEST(ChatPiecesAlertCard, LookFollowsStateAndKind) {
    const toolkit::Theme light = context().theme;
    const toolkit::Theme dark = context(QStringLiteral("en"), true).theme;
    // The kind picks the icon and the state the colour. The orange of an alert is the same in both
    // themes, while the blue is lighter in the dark one. Colours are written as 0xAARRGGBB.
    const struct {
        const char *state;
        const char *kind;
        const char *icon;
        QRgb lightColor;
        QRgb darkColor;
    } cases[]{
        {"alert", "failover", "swap_horiz", 0xFFD9822B, 0xFFD9822B},
        {"alert", "outage", "warning", 0xFFD9822B, 0xFFD9822B},
        {"info", "report", "flag", 0xFF1B6FB5, 0xFF6AA8E8},
        {"info", "welcome", "dns", 0xFF1B6FB5, 0xFF6AA8E8},
        {"", "other", "info", 0xFF1B6FB5, 0xFF6AA8E8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const AdminAlert alert{QString::fromUtf8(c.kind), QString::fromUtf8(c.state), {}, {}};
        // The parentheses around AlertLook are needed: the preprocessor does not treat braces as
        // grouping and would split the macro's arguments at the comma.
        EXPECT_EQ(alertLook(alert, light), (AlertLook{QString::fromUtf8(c.icon), QColor::fromRgba(c.lightColor)}));
        EXPECT_EQ(alertLook(alert, dark).color, QColor::fromRgba(c.darkColor));
    }
    // A recovery overrides the kind's icon: a failover would otherwise show swap_horiz.
    EXPECT_EQ(alertLook(AdminAlert{QStringLiteral("failover"), QStringLiteral("recovered"), {}, {}}, light).icon,
              QStringLiteral("check_circle"));
}

TEST(ChatPiecesAlertCard, TheLinkOpensAndTheRestAsksForActions) {
    const Message message = serviceMessage(
        QStringLiteral("alert"), alertJson(QStringLiteral("info"), QStringLiteral("report"), QStringLiteral("Report"),
                                           QStringLiteral("We looked into it.\nhttps://velmora.app/r/1")));
    AlertMessageCard card(message, context());
    const int height = card.heightForWidth(800);
    // Stops here if the card has no real height, as the scan below would then find little or
    // nothing.
    ASSERT_GT(height, 40);
    EXPECT_EQ(card.alert()->title, QStringLiteral("Report"));
    // Scan the card for where each hit lies.
    QSet<QString> found;
    QString address;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < 800; x += 4) {
            const ChatRowHit hit = card.hitAt(QPoint(x, y));
            // The empty action of points that hit nothing is collected too, so the comparison
            // below expects QString() beside the two real actions and fails on any further one.
            found.insert(hit.action);
            if (hit.action == u"link")
                address = hit.value;
        }
    EXPECT_EQ(found, (QSet<QString>{QString(), QStringLiteral("alert-actions"), QStringLiteral("link")}));
    EXPECT_EQ(address, QStringLiteral("https://velmora.app/r/1"));
    EXPECT_TRUE(card.hitAt(QPoint(790, height / 2)).isEmpty());  // the free space after the card
    EXPECT_TRUE(card.accessibleText().contains(u"We looked into it."));

    AlertMessageCard french(message, context(QStringLiteral("fr")));
    french.heightForWidth(800);
    // The card picks its texts by the context's language; the fixture's French title is the
    // English one with "FR" in front.
    EXPECT_EQ(french.alert()->title, QStringLiteral("FR Report"));
    AlertMessageCard unreadable(serviceMessage(QStringLiteral("alert"), QStringLiteral("{}")), context());
    // An alert that cannot be read takes no height, so it leaves no gap in the chat.
    EXPECT_EQ(unreadable.heightForWidth(800), 0);
}

TEST(ChatPiecesChips, KeyChangeTapsOnThePillOnly) {
    KeyChangeChip chip(alice, QStringLiteral("Alice"), context());
    const int height = chip.heightForWidth(600);
    // The pill stands in the middle of the row, so x = 300 of 600 hits it and x = 5 does not. The
    // hit carries the user's id as text, which tells the receiver whose key changed.
    EXPECT_EQ(chip.hitAt(QPoint(300, height / 2)), (ChatRowHit{QStringLiteral("key-change"), QString::number(alice)}));
    EXPECT_TRUE(chip.hitAt(QPoint(5, height / 2)).isEmpty());
    EXPECT_TRUE(chip.text().contains(u"Alice"));
    SystemMessageChip event(serviceMessage(QStringLiteral("system"), QStringLiteral(R"({"event":"member_left"})")),
                            context());
    event.heightForWidth(600);
    // An event chip has no action, even at the middle of the row.
    EXPECT_TRUE(event.hitAt(QPoint(300, 10)).isEmpty());
}

// Markup from the service or a member is shown as it was written, never interpreted.
TEST(ChatPiecesChips, TextsArePlainText) {
    const QString markup = QStringLiteral("<b>Bold</b> &amp; <img src=x>");
    SystemMessageChip chip(serviceMessage(QStringLiteral("system"), markup), context());
    const int height = chip.heightForWidth(800);
    QImage image(800, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    chip.paint(painter, image.rect());
    painter.end();
    // Both start at the far end, so the first dark pixel sets them. If nothing dark was painted,
    // the difference is -800 and the check below fails.
    int left = 800;
    int right = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 800; ++x)
            if (image.pixelColor(x, y).lightness() < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // The width of the raw string, tags and entity included. It can be compared with the ink
    // because 800 is wide enough to keep the text on one line.
    const qreal expected = QFontMetricsF(context().theme.font(toolkit::TextStyle::bodySmall)).horizontalAdvance(markup);
    EXPECT_NEAR(right - left, expected, 8);  // side bearings; markup read as rich text would be far narrower
}

// Over a scenery the day stands on the season's chip: the page colour at 0.82 with round corners, 10 beside and
// 3 above and below the label; without one the label stands alone, just as tall as its text with the rows' room.
TEST(ChatPiecesChips, OverASceneryTheDayStandsOnTheWinterChip) {
    const ChatPieceContext ctx = context();
    // The same fixed moment serves as the day and as "now", so the label does not depend on when
    // the test runs.
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
    const QColor behind(0xFF204060);
    const auto painted = [&](DayChip &chip) {
        QImage image(600, chip.heightForWidth(600), QImage::Format_ARGB32);
        image.fill(behind);
        QPainter painter(&image);
        chip.paint(painter, image.rect());
        return image;
    };
    DayChip plain(now, ctx, false, now);
    DayChip winter(now, ctx, true, now);
    EXPECT_EQ(plain.text(), winter.text());
    // The 6 is the room of 3 above and 3 below the label.
    EXPECT_EQ(winter.heightForWidth(600), plain.heightForWidth(600) + 6);
    const seasonal::WinterChipPlate plate = seasonal::winterChipPlate(ctx.theme);
    EXPECT_EQ(plate.color.rgb(), ctx.theme.color(toolkit::ColorRole::surface).rgb());
    // 0.82 * 255 is 209.1, so the alpha is 209.
    EXPECT_EQ(plate.color.alpha(), qRound(0.82 * 255));

    const QImage onPlate = painted(winter);
    const QImage alone = painted(plain);
    // The plate's colour just inside its left end, half-way down, where no letter stands.
    const int middle = onPlate.height() / 2;
    // Walks in from the left to the first pixel the plate covers. The row half-way down is used
    // because round corners do not cut into the plate there; the limit of 300 is the middle of the
    // image.
    int left = 0;
    while (left < 300 && onPlate.pixelColor(left, middle) == behind)
        ++left;
    ASSERT_LT(left, 300) << "no plate";
    // 4 in from the edge is still within the room of 10 beside the label, so no letter can colour
    // the sample.
    const QColor sampled = onPlate.pixelColor(left + 4, middle);
    const QColor surface = plate.color;
    // The plate laid over the background: a channel of 255 over 32 gives 209.1 + 5.76, rounded to
    // 215. The tolerance of 2 below absorbs the rounding of alpha and of the blending.
    const auto mixed = [&](int over, int under) { return qRound(0.82 * over + 0.18 * under); };
    EXPECT_NEAR(sampled.red(), mixed(surface.red(), behind.red()), 2);
    EXPECT_NEAR(sampled.green(), mixed(surface.green(), behind.green()), 2);
    EXPECT_NEAR(sampled.blue(), mixed(surface.blue(), behind.blue()), 2);
    // Round corners: the plate's corner pixel shows what lies behind.
    int top = 0;
    while (top < onPlate.height() && onPlate.pixelColor(onPlate.width() / 2, top) == behind)
        ++top;
    // Where the leftmost column and the topmost row meet, a plate with square corners would show
    // its own colour.
    EXPECT_EQ(onPlate.pixelColor(left, top), behind);
    // Without the scenery nothing but the letters covers what lies behind.
    EXPECT_EQ(alone.pixelColor(left + 4, alone.height() / 2), behind);
}
