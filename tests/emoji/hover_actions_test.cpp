// The hover bar's timing through the test clock, its place over the bubble,
// and the reaction bar's buttons in its two forms.
#include "fake_clock.h"
#include "run_task.h"

#include "l10n/l10n.h"
#include "widgets/hover_actions.h"
#include "widgets/reaction_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Holds a 600 by 400 overlay, a bubble at fixed coordinates and a clock the tests move by hand, so
// each delay can be checked to the millisecond without waiting for it.
class HoverActionsTest : public ::testing::Test {
protected:
    // The overlay must be shown, because a child widget counts as visible only while its ancestors
    // are.
    HoverActionsTest() {
        overlay.resize(600, 400);
        overlay.show();
    }

    // The builder passed here runs when a bar is really due, not on entering, so the built counter
    // tells how many bars were made. It keeps the close callback of the newest bar and hands back
    // a parentless widget of 200 by 48, the size behind the expected rectangles below.
    void enterBubble(bool mine = false) {
        hover.enter(QStringLiteral("m1"), bubble, mine, [this](std::function<void()> close) {
            closeBar = std::move(close);
            auto *bar = new QWidget;
            bar->setFixedSize(200, 48);
            ++built;
            return bar;
        });
    }
    // Needs an existing bar, since the event is sent directly to it.
    void pointerOnBar(QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(hover.bar(), &event);
    }
    bool shown() const { return hover.bar() && hover.bar()->isVisible(); }

    FakeClock clock;
    QWidget overlay;
    // Declared after the clock and the overlay it is given, so it is constructed after them and
    // destroyed before them.
    HoverActions hover{clock, &overlay};
    const QRect bubble{100, 100, 150, 60};
    std::function<void()> closeBar;
    int built = 0;
};

TEST_F(HoverActionsTest, AppearsAfterThePointerRestedAndFollowsTheBubble) {
    enterBubble();
    // One millisecond short of the 350 ms rest, the bar must still be hidden. The next single step
    // completes the delay.
    clock.advance(349ms);
    EXPECT_FALSE(shown());
    clock.advance(1ms);
    ASSERT_TRUE(shown());
    EXPECT_EQ(hover.shownKey(), QStringLiteral("m1"));
    // Over the bubble's top edge, overlapping it by 8 px, on its left edge.
    EXPECT_EQ(hover.bar()->geometry(), QRect(100, 60, 200, 48));
    // The bar moves by the bubble's own shift: its top was 100 - 48 + 8 = 60 and becomes 30, with
    // the left edge unchanged.
    hover.follow(QStringLiteral("m1"), bubble.translated(0, -30));
    EXPECT_EQ(hover.bar()->geometry(), QRect(100, 30, 200, 48));
    hover.follow(QStringLiteral("m1"), std::nullopt);
    EXPECT_FALSE(shown()) << "a bubble scrolled away takes its bar along";
}

TEST_F(HoverActionsTest, AnOwnBubblesBarEndsAtItsRightEdge) {
    // For an own bubble the right edges meet, so the left is 100 + 150 - 200 = 50. The top is 60
    // on either side.
    EXPECT_EQ(HoverActions::placeBar({200, 48}, bubble, true), QRect(50, 60, 200, 48));
    EXPECT_EQ(HoverActions::placeBar({200, 48}, bubble, false), QRect(100, 60, 200, 48));
    enterBubble(true);
    clock.advance(350ms);
    ASSERT_TRUE(shown());
    // QRect::right() is the last column inside, so both sides give 249: 50 + 200 - 1 and 100 + 150
    // - 1.
    EXPECT_EQ(hover.bar()->geometry().right(), bubble.right());
}

TEST_F(HoverActionsTest, CrossingABubbleQuicklyNeverShowsTheBar) {
    // The three visits add up to 900 ms, but none lasts 350 ms. Leaving has to cancel the running
    // delay, otherwise the visits would add up to a bar.
    for (int i = 0; i < 3; ++i) {
        enterBubble();
        clock.advance(300ms);
        hover.leave();
    }
    // Far longer than the delay, so a timer left over from one of the visits would show itself
    // here.
    clock.advance(2s);
    EXPECT_FALSE(shown());
    EXPECT_EQ(built, 0);
}

TEST_F(HoverActionsTest, TheBarStaysWhileThePointerTravelsOntoItAndGoesAfterLeavingBoth) {
    enterBubble();
    clock.advance(350ms);
    ASSERT_TRUE(shown());
    // Leaving the bubble starts a 250 ms grace period. The pointer reaches the bar after 200 ms,
    // which must call off the hiding, as the full second that follows shows.
    hover.leave();
    clock.advance(200ms);
    pointerOnBar(QEvent::Enter);
    clock.advance(1s);
    ASSERT_TRUE(shown());
    // Leaving the bar starts the grace period anew: still shown at 249 ms, gone at 250 ms.
    pointerOnBar(QEvent::Leave);
    clock.advance(249ms);
    EXPECT_TRUE(shown());
    clock.advance(1ms);
    EXPECT_FALSE(shown());

    // Back on the bubble before the bar went: it stays, and is not built again.
    enterBubble();
    // This builds the second bar. The return after 100 ms falls within the grace period and keeps
    // it, so the count ends at 2 and not 3.
    clock.advance(350ms);
    hover.leave();
    clock.advance(100ms);
    enterBubble();
    clock.advance(1s);
    EXPECT_TRUE(shown());
    EXPECT_EQ(built, 2);

    // A bar action closes it at once.
    closeBar();
    // The clock has not moved since the callback ran, so closing does not wait for the grace
    // period.
    EXPECT_FALSE(shown());
}

TEST(ReactionBarTest, OffersReplyAndMoreActionsOnlyWhenGiven) {
    QStringList reacted;
    int more = 0;
    int replies = 0;
    const QStringList quick{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂")};
    // The last two callbacks are empty, and that alone leaves out the divider, the reply button
    // and the more-actions button.
    ReactionBar sheetBar(quick, {QStringLiteral("❤️")},
                         {[&](const QString &emoji) { reacted << emoji; }, [&] { ++more; }, {}, {}});
    EXPECT_EQ(sheetBar.findChild<QWidget *>(QStringLiteral("reaction-bar-divider")), nullptr);
    EXPECT_EQ(sheetBar.findChild<QWidget *>(QStringLiteral("reply")), nullptr);
    EXPECT_EQ(sheetBar.findChild<QWidget *>(QStringLiteral("more-actions")), nullptr);

    ReactionBar hoverBar(quick, {QStringLiteral("❤️")},
                         {[&](const QString &emoji) { reacted << emoji; }, [&] { ++more; }, [&] { ++replies; }, [] {}});
    hoverBar.show();
    // The buttons are read by index below, which relies on their coming in the order of the quick
    // list.
    const QList<ReactionEmojiButton *> buttons = hoverBar.findChildren<ReactionEmojiButton *>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_FALSE(buttons[0]->isChecked());
    EXPECT_TRUE(buttons[1]->isChecked()) << "the emoji already chosen reads as checked";
    EXPECT_EQ(buttons[2]->accessibleName(), QStringLiteral("😂"));
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(hoverBar.findChild<QToolButton *>(QStringLiteral("more-reactions")), Qt::LeftButton);
    QTest::mouseClick(hoverBar.findChild<QToolButton *>(QStringLiteral("reply")), Qt::LeftButton);
    // Exactly one entry: clicking the two other buttons must not also report an emoji.
    EXPECT_EQ(reacted, QStringList{QStringLiteral("😂")});
    EXPECT_EQ(more, 1);
    EXPECT_EQ(replies, 1);
    EXPECT_NE(hoverBar.findChild<QWidget *>(QStringLiteral("reaction-bar-divider")), nullptr);
    EXPECT_EQ(hoverBar.findChild<QToolButton *>(QStringLiteral("more-actions"))->accessibleName(),
              l10n::tr(hoverBar.locale(), QStringLiteral("more_actions")));

    // The pointer on an emoji grows it to 1.3 over 120 ms.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(buttons[0], &enter);
    EXPECT_TRUE(buttons[0]->hovered());
    // The scale is animated, so the test waits for the end value and compares it fuzzily, as a
    // floating-point number. Leaving brings it back to 1.0 the same way.
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(buttons[0]->scale(), 1.3); }));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(buttons[0], &leave);
    EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(buttons[0]->scale(), 1.0); }));
}

}  // namespace
