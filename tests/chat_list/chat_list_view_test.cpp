/*
 * Exercises MessageListView with real clients: rows and day chips, jump windows, scrolling, edits,
 * search, failed sends and seasonal paint. Clients sign in before their conversation is created,
 * and the first messages are in place before the list opens. Results are then read from shownRows,
 * scrollOffset and measuredRows. Rows and idAt both count from the newest message, so index 0 is
 * the bottom row. Messages from the other client arrive later, so the tests wait for the client's
 * state to hold them and then process events, which lets the list catch up before it is measured.
 */
#include "chat_list_clients.h"

#include "widgets/formatters.h"

#include <QAccessible>
#include <QTest>

namespace {

using namespace std::chrono_literals;

TEST_F(ChatListClients, RowsShowOldestToNewestWithDayChips) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    const QDateTime day1(QDate(2026, 3, 8), QTime(9, 0));
    // Two messages on the first day and one on the next: from the bottom up, row 0 is Bob's, and
    // rows 1 and 2 are Alice's.
    seed(bob, id, alice.userId, 2, day1);
    seed(bob, id, bob.userId, 1, day1.addDays(1));
    MessageListView &view = open(bob, id);

    const QList<MessageListView::ShownRow> rows = view.shownRows();
    ASSERT_EQ(rows.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rows[i].messageId, idAt(bob, id, i)) << "newest at the bottom, row " << i;
    // QRect::bottom() is the last pixel line inside the rectangle, so touching rows differ by one:
    // an older row ending at 299 meets a newer one starting at 300. The + 1 also accepts rows that
    // share a single line.
    EXPECT_LT(rows[1].rect.bottom(), rows[0].rect.top() + 1) << "each older row lies above";
    // The expected chips are made with the view's own locale and the fixture's clock, so the test
    // does not depend on the machine's language or date.
    const QString dayOne = formatDay(view.locale(), day1, clock.now());
    const QString dayTwo = formatDay(view.locale(), day1.addDays(1), clock.now());
    EXPECT_TRUE(rows[2].text.startsWith(dayOne + QLatin1Char('\n'))) << "the day's first message carries its chip";
    EXPECT_TRUE(rows[2].text.contains(QStringLiteral("message 1")));
    EXPECT_FALSE(rows[1].text.contains(dayOne)) << "the second message of the day has none";
    EXPECT_TRUE(rows[0].text.startsWith(dayTwo + QLatin1Char('\n'))) << "the next day starts with a chip";
    EXPECT_GE(rows[0].rect.bottom(), view.viewport()->height() - 8 - 1) << "the newest row sits at the bottom";

    // A screen reader sees the same rows, and reads them oldest first.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->role(), QAccessible::List);
    ASSERT_EQ(spoken->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // The two orders are opposite: with three rows, spoken child 0 is the oldest and matches
        // rows[2].
        EXPECT_EQ(spoken->child(i)->text(QAccessible::Name), rows[2 - i].text);
        EXPECT_EQ(spoken->indexOfChild(spoken->child(i)), i);
        // Accessible rectangles are in screen coordinates, which is also what childAt takes, so
        // the centre of a child must lead back to that same child.
        EXPECT_EQ(spoken->childAt(spoken->child(i)->rect().center().x(), spoken->child(i)->rect().center().y()),
                  spoken->child(i));
    }
}

// Follows one jump window from opening to closing. The signal count is the guard against needless
// changes: 0 after a jump to a recent message, 1 once the window opens, 2 once it closes.
TEST_F(ChatListClients, AJumpWindowStaysForOthersMessagesAndClosesOnMyOwnSend) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 40, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    MessageListView &view = open(bob, id);
    int windowChanges = 0;
    QObject::connect(&view, &MessageListView::jumpWindowChanged, &view, [&windowChanges] { ++windowChanges; });

    // One of the eleven newest: no window, the row in view.
    const qint64 recent = idAt(bob, id, 10);
    view.focusMessage(recent);
    EXPECT_FALSE(view.hasJumpWindow());
    EXPECT_TRUE(rectOf(recent).has_value());
    EXPECT_EQ(windowChanges, 0);

    // Index 30 of 40 has thirty newer messages below it, too many to count as recent, so the jump
    // opens a window.
    const qint64 old = idAt(bob, id, 30);
    view.focusMessage(old);
    ASSERT_TRUE(view.hasJumpWindow());
    EXPECT_EQ(windowChanges, 1);
    EXPECT_EQ(view.focusId(), old);
    EXPECT_TRUE(view.highlightOn());
    const std::optional<QRect> focused = rectOf(old);
    ASSERT_TRUE(focused.has_value());
    // The row's centre may miss the middle of the viewport by half the row's height plus 2 pixels.
    // A row 40 high may be off by 22.
    EXPECT_NEAR(focused->center().y(), view.viewport()->height() / 2, focused->height() / 2 + 2) << "centred";
    // Ten messages after index 30 is index 20, so index 19 is the first one that must be absent.
    EXPECT_FALSE(shownIds().contains(idAt(bob, id, 19))) << "the list ends ten messages after the focused one";
    EXPECT_TRUE(toEndButton()->isVisible()) << "the to-end button shows while a window is open";

    // The highlight follows the fixture's clock, so advancing it ends the tint without any real
    // waiting.
    clock.advance(1600ms);
    EXPECT_FALSE(view.highlightOn()) << "the tint goes after 1.6 s";

    send(alice, id, QStringLiteral("from alice"));
    // The wait looks at Bob's state, not at the rows: the open window keeps the new message out of
    // the list, yet the state already holds it.
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("from alice")); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.hasJumpWindow()) << "another member's message keeps the window";
    // Both sides are optional rectangles, so this fails if the row moved and also if it is no
    // longer shown.
    EXPECT_EQ(rectOf(old), focused) << "and the reader's place";

    runTask(bob.state->sendText(id, QStringLiteral("from bob")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.hasJumpWindow()) << "my own message closes the window";
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_EQ(shownIds().first(), idAt(bob, id, 0)) << "and brings the list to the newest end";
    EXPECT_EQ(windowChanges, 2);
}

// The scroll offset is the distance from the newest end. It has to change when rows are added
// below the reader, precisely so that the rows on screen do not.
TEST_F(ChatListClients, TheReadersPlaceHoldsWhenOlderPagesLoadAndMessagesArrive) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 600, QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    MessageListView &view = open(bob, id);
    // The count of rows measured so far serves as a probe: it stays far below 600 at first and
    // grows when another page is laid out.
    const qint64 measuredAtOpen = view.measuredRows();
    EXPECT_LT(measuredAtOpen, 600) << "only the newest page is measured";

    // Scroll up until an older page is loaded; the row at the top stays where it was.
    QScrollBar *bar = view.verticalScrollBar();
    // The bar's minimum is the oldest loaded end and its maximum the newest, so 50 above the
    // minimum is close enough to the old end to call for the next page.
    bar->setValue(bar->minimum() + 50);
    QCoreApplication::processEvents();
    ASSERT_GT(view.measuredRows(), measuredAtOpen) << "an older page loaded";
    // The last shown row is the topmost one. Its rectangle is taken after the page has loaded and
    // is the reference for the checks below.
    const MessageListView::ShownRow top = view.shownRows().last();
    const qint64 offset = view.scrollOffset();
    scrollUp(0);
    EXPECT_EQ(rectOf(top.messageId), top.rect);

    // A message arrives while the reader is away from the newest end.
    send(alice, id, QStringLiteral("while reading"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("while reading")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(rectOf(top.messageId), top.rect) << "the rows in view do not move";
    // The new row was added below the view, so the distance to the newest end grew although
    // nothing moved on screen.
    EXPECT_GT(view.scrollOffset(), offset);
    EXPECT_TRUE(toEndButton()->isVisible());

    // At the newest end, a new message shows at the bottom.
    view.toEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.scrollOffset(), 0);
    send(alice, id, QStringLiteral("at the end"));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("at the end")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_EQ(shownIds().first(), idAt(bob, id, 0));
    EXPECT_FALSE(toEndButton()->isVisible());
}

// Distances are given in screens rather than pixels, so the test holds for whatever height the
// fixture's window has.
TEST_F(ChatListClients, TheToEndButtonShowsPastSixTenthsOfAScreenAndGoesBack) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 120, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    MessageListView &view = open(bob, id);
    const int screen = view.viewport()->height();
    EXPECT_FALSE(toEndButton()->isVisible());

    struct Case {
        int up;
        bool shown;
    };
    // The limit lies between the first two cases. In a viewport 600 high it is 360: 300 up keeps
    // the button hidden, while 420 and 2400 show it.
    for (const Case c : {Case{int(screen * 0.5), false}, Case{int(screen * 0.7), true}, Case{screen * 4, true}}) {
        // The position is counted from the bar's maximum, the newest end, so a case does not
        // depend on where the one before it left the list.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() - c.up);
        QCoreApplication::processEvents();
        EXPECT_EQ(toEndButton()->isVisible(), c.shown) << c.up;
        if (!c.shown)
            continue;
        QTest::mouseClick(toEndButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.scrollOffset(), 0) << c.up;
        EXPECT_FALSE(toEndButton()->isVisible());
    }
    // QRect::bottomRight() is the last pixel inside, hence 13 for a margin of 12. In a view 400
    // wide the button ends at column 387, and columns 388 to 399 stay free.
    EXPECT_EQ(toEndButton()->geometry().bottomRight(), QPoint(view.width() - 13, view.height() - 13))
        << "12 from the right and bottom edges";
}

TEST_F(ChatListClients, AnEditFromTheOtherClientUpdatesOnlyItsRow) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    seed(bob, id, alice.userId, 20, QDateTime(QDate(2026, 3, 9), QTime(8, 0)));
    send(alice, id, QStringLiteral("first"));
    send(alice, id, QStringLiteral("second"));
    // Both clients must hold the second message: Alice edits her own copy, and Bob's rows are
    // recorded as soon as his list opens.
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("second")) && shows(alice, id, QStringLiteral("second")); }));
    MessageListView &view = open(bob, id);
    const qint64 measured = view.measuredRows();
    const QList<MessageListView::ShownRow> before = view.shownRows();

    const QList<Message> mine = alice.state->messages(id);
    // The iterator is dereferenced without a check. That relies on the wait above: "first" was
    // sent before "second", so Alice's state holds it too.
    const Message first = *std::find_if(mine.begin(), mine.end(), [](const Message &m) { return m.text == QStringLiteral("first"); });
    runTask(alice.state->editMessage(first, QStringLiteral("first, edited with a much longer text that wraps onto more lines "
                                                           "than the original one did in a narrow window")));
    ASSERT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("first, edited with a much longer text that wraps onto "
                                                                      "more lines than the original one did in a narrow window")); }));
    QCoreApplication::processEvents();

    const QList<MessageListView::ShownRow> after = view.shownRows();
    ASSERT_GE(after.size(), 2);
    // "second" is the newest message, so the edited one is row 1 both before and after.
    EXPECT_EQ(after[1].messageId, before[1].messageId);
    EXPECT_LE(view.measuredRows() - measured, 2) << "only the edited row is measured again (as it arrives sealed, then opened)";
    // Rows are stacked from the bottom, so the taller row 1 grows upwards and the row below it
    // keeps its exact rectangle.
    EXPECT_EQ(after[0].rect, before[0].rect) << "the newest row stays at the bottom";
    EXPECT_GT(after[1].rect.height(), before[1].rect.height());
    EXPECT_TRUE(after[1].text.contains(QStringLiteral("edited with")));
}

TEST_F(ChatListClients, TheSearchReachesTheBubblesAndUnfoldsATextWhoseHitIsCutOff) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    QString text;
    // Sixty pieces of about 22 characters put the searched word after some 1,300 characters, well
    // past what the folded bubble shows.
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("ligne %1 du programme ").arg(i);
    text += QStringLiteral("spinnaker");
    const qint64 longId = seedTexts(bob, id, alice.userId, {text}, QDateTime(QDate(2026, 3, 9), QTime(8, 0))).first();
    MessageListView &view = open(bob, id);
    // Taken before the search starts, as the height to exceed while the query is set and to return
    // to once it is cleared.
    const int folded = rectOf(longId)->height();

    view.setSearchQuery(QStringLiteral("spinnaker"));
    EXPECT_GT(rectOf(longId)->height(), folded) << "the hit lies beyond the excerpt: the whole text shows";
    EXPECT_EQ(rectOf(longId)->bottom(), view.viewport()->height() - 8 - 1) << "still at the newest end";

    // An empty optional ends the search, and the text folds again because only the hit had
    // unfolded it.
    view.setSearchQuery(std::nullopt);
    EXPECT_EQ(rectOf(longId)->height(), folded);
}

TEST_F(ChatListClients, AFailedSendShowsItsBarWhoseButtonsRetryOrDiscardIt) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // "second try" fails last and is therefore the bottom row. Discarding removes it, which leaves
    // "first try" as the one to retry.
    failSends(alice, id, {QStringLiteral("first try"), QStringLiteral("second try")});
    ASSERT_EQ(alice.state->messages(id).size(), 2);
    MessageListView &view = open(alice, id);
    // Turns a distance from the right end of the buttons into a click point. For a row whose right
    // is 399, fromRight = 16 gives x = 365, the middle of discard, and 84 gives x = 297, which is
    // past discard and help and 20 into retry.
    const auto failedBar = [&](int fromRight) {
        // The bar's buttons end at the row's bottom right: discard (32 wide) last, help (32 wide) and retry before it.
        const QRect row = view.shownRows().first().rect;
        return QPoint(row.right() - 8 - 10 - fromRight, row.bottom() - 1 - 16);
    };
    const int tall = view.shownRows().first().rect.height();

    // The row is looked up again at each click, so the second click lands on the row that moved to
    // the bottom after the discard.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, failedBar(16));  // discard
    ASSERT_TRUE(waitUntil([&] { return alice.state->messages(id).size() == 1; })) << "the newest failed send is gone";
    QCoreApplication::processEvents();

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, failedBar(32 + 32 + 20));  // retry
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> all = alice.state->messages(id);
        // The size is checked along with the state: a retry must turn the failed message into a
        // sent one, not add a second beside it.
        return all.size() == 1 && all.first().sendState == SendState::sent;
    })) << "retried, and the service took it";
    QCoreApplication::processEvents();
    EXPECT_LT(view.shownRows().first().rect.height(), tall) << "the failed bar went with the failure";
    EXPECT_TRUE(waitUntil([&] { return shows(bob, id, QStringLiteral("first try")); }));
}

} // namespace

namespace {

// How many pixels differ between two pictures in a box.
int differing(const QImage &one, const QImage &other, const QRect &box) {
    // right() and bottom() are the last pixels inside a QRect, so both loops include them. The box
    // must lie within both pictures, because pixel() has no valid result outside.
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            count += one.pixel(x, y) != other.pixel(x, y);
    return count;
}

} // namespace

// In the season a bubble that starts a run wears a cap of snow rising above its top edge; the bubbles that
// continue a run and big emoji (no bubble) wear none. The cap is only paint: rows, bubbles and what can be
// pressed stay where they are, and it goes when the season's decorations are switched off.
TEST_F(ChatListClients, InTheSeasonBubblesThatStartARunWearACapOfSnow) {
    const QDateTime christmas(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC);
    // The clock is moved to December before anyone signs in, so the clients are in the season from
    // their start.
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(christmas)));
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    const QDateTime day = christmas.toLocalTime().addSecs(-3600);
    // Two messages in a row from Alice form one run, so only the first of them starts it. Bob's
    // emoji then breaks the run, and her last message starts a new one.
    seedTexts(bob, id, alice.userId, {QStringLiteral("On part à quelle heure ?"), QStringLiteral("https://example.org/horaires")}, day);
    seedTexts(bob, id, bob.userId, {QStringLiteral("🎄")}, day.addSecs(300));
    seedTexts(bob, id, alice.userId, {QStringLiteral("À ce soir")}, day.addSecs(600));
    // Without the season both pictures would be bare, and the checks for rows without a cap would
    // pass for no reason.
    ASSERT_TRUE(bob.state->christmas());
    MessageListView &view = open(bob, id);
    // Converting to RGB32 gives both pictures one format with opaque pixels, so a difference means
    // a different visible colour.
    const auto picture = [&] { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QList<MessageListView::ShownRow> season = view.shownRows();
    ASSERT_EQ(season.size(), 4);
    const QImage capped = picture();

    // The same open list is switched rather than a new one built, so scroll position and messages
    // are equal and only the decoration can account for a change.
    bob.state->setSeasonalDecor(false);
    QCoreApplication::processEvents();
    const QList<MessageListView::ShownRow> plain = view.shownRows();
    ASSERT_EQ(plain.size(), 4);
    const QImage bare = picture();

    // Newest first: Alice starting a run, Bob's big emoji, Alice going on, Alice starting the day.
    const bool wears[] = {true, false, false, true};
    for (int row = 0; row < 4; ++row) {
        // (The day's chip loses its plate with the season: the oldest row grows upwards only.)
        EXPECT_EQ(season[row].rect.bottom(), plain[row].rect.bottom()) << "row " << row;
        EXPECT_EQ(season[row].bubble, plain[row].bubble) << "row " << row;
        ASSERT_EQ(season[row].items.size(), plain[row].items.size()) << "row " << row;
        for (qsizetype item = 0; item < season[row].items.size(); ++item)
            EXPECT_EQ(season[row].items[item].rect, plain[row].items[item].rect) << "row " << row;
        // The strip just above the middle of the bubble's top edge, where the ridge rises.
        const QRect bubble = season[row].bubble;
        // The strip covers the middle half of the bubble's width and the 3 lines above it. A
        // bubble at left 20, top 100 and 200 wide gives x 70 to 169 and y 97 to 99. Of those 300
        // pixels, more than 150 must change under a cap and none without one.
        const QRect ridge(bubble.left() + bubble.width() / 4, bubble.top() - 3, bubble.width() / 2, 3);
        const int changed = differing(capped, bare, ridge);
        if (wears[row])
            EXPECT_GT(changed, ridge.width() * ridge.height() / 2) << "row " << row << " wears a cap";
        else
            EXPECT_EQ(changed, 0) << "row " << row << " wears none";
    }
}
