/*
 * Checks how PageSwipe turns sideways movement into page steps: 1 for on, -1 for back, 0 for no
 * turn. Scrolls go in one by one with their phase, and drags as a press followed by a release with
 * the pager's width. The object remembers what came before, so the same movement can turn or not
 * depending on the earlier events.
 */
#include "screens/chat/page_swipe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Scroll {
    int x;
    int y;
    Qt::ScrollPhase phase;
};

// The pages each scroll of a sequence turns.
std::vector<int> turns(const std::vector<Scroll> &scrolls) {
    // One PageSwipe takes the whole sequence because distance adds up across events: two wheel
    // steps of -60 give 0, then 1.
    PageSwipe swipe;
    std::vector<int> pages;
    for (const Scroll &scroll : scrolls)
        pages.push_back(swipe.scroll(QPoint(scroll.x, scroll.y), scroll.phase));
    return pages;
}

} // namespace

TEST(PageSwipe, ATouchpadGestureTurnsOnePageAndEachWheelNotchOne) {
    struct Case {
        const char *name;
        std::vector<Scroll> scrolls;
        std::vector<int> pages;
    };
    const auto begin = Qt::ScrollBegin, update = Qt::ScrollUpdate, end = Qt::ScrollEnd, glide = Qt::ScrollMomentum,
               wheel = Qt::NoScrollPhase;
    // The pages are listed per scroll, so the event that turns is fixed too. In the first case -80
    // gives 0, the total of -160 turns, and the further -400 gives 0.
    const std::vector<Case> cases{
        {"a long swipe to the right turns on once", {{0, 0, begin}, {-80, 0, update}, {-80, 0, update}, {-400, 0, update}, {0, 0, end}},
         {0, 0, 1, 0, 0}},
        {"to the left turns back", {{0, 0, begin}, {90, 4, update}, {90, 0, update}, {0, 0, end}}, {0, 0, -1, 0}},
        {"a short swipe turns nothing", {{0, 0, begin}, {-60, 0, update}, {0, 0, end}}, {0, 0, 0}},
        {"the glide after it turns nothing", {{0, 0, begin}, {-130, 0, update}, {0, 0, end}, {-300, 0, glide}},
         {0, 1, 0, 0}},
        {"the next gesture turns again", {{0, 0, begin}, {-130, 0, update}, {0, 0, end}, {0, 0, begin}, {-130, 0, update}},
         {0, 1, 0, 0, 1}},
        {"mostly vertical turns nothing", {{0, 0, begin}, {-100, 150, update}, {-100, 150, update}}, {0, 0, 0}},
        {"each notch of a tilting wheel", {{-120, 0, wheel}, {-120, 0, wheel}, {120, 0, wheel}}, {1, 1, -1}},
        {"half notches add up", {{-60, 0, wheel}, {-60, 0, wheel}}, {0, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(turns(c.scrolls), c.pages) << c.name;
}

TEST(PageSwipe, ADragTurnsWhenMostlySidewaysAndFarEnough) {
    struct Case {
        const char *name;
        QPointF to;
        qreal width;
        int pages;
    };
    // From x 400, a sixth of 800 is about 133 px: moving 150 turns, moving 100 does not. On a
    // width of 200 a sixth is only 33 px, yet 40 px gives 0 and 60 px gives 1.
    const QPointF from(400, 300);
    for (const Case &c : std::vector<Case>{
             {"left past a sixth of the width: on", {250, 310}, 800, 1},
             {"right past a sixth: back", {550, 290}, 800, -1},
             {"short of a sixth", {300, 300}, 800, 0},
             {"a narrow pager still needs 48 px", {360, 300}, 200, 0},
             {"past 48 px on a narrow pager", {340, 300}, 200, 1},
             {"mostly vertical", {250, 500}, 800, 0},
         }) {
        PageSwipe swipe;
        swipe.press(from);
        EXPECT_EQ(swipe.release(c.to, c.width), c.pages) << c.name;
    }
    PageSwipe swipe;
    EXPECT_EQ(swipe.release({0, 0}, 800), 0) << "a release without its press (it panned a zoomed picture)";
    swipe.press(from);
    EXPECT_EQ(swipe.release({100, 300}, 800), 1);
    EXPECT_EQ(swipe.release({100, 300}, 800), 0) << "one press turns once";
}
