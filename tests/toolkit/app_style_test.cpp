// The toolkit's thin scroll bar: no arrow buttons, a handle as long as the
// visible share of the content, and clicks beside it that page.
#include "toolkit/app_style.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// A scroll range with its page and value, and the handle expected in a bar 400 pixels high. The
// length is 400 * page / (maximum + page), so 400 * 100 / 400 = 100, and the top is (400 - length)
// * value / maximum.
struct Bar {
    int maximum;
    int page;
    int value;
    int handleTop;
    int handleLength;
};

class ThinScrollBar : public ::testing::TestWithParam<Bar> {
protected:
    static void SetUpTestSuite() { toolkit::AppStyle::install(); }
};

// Builds by hand what the style needs to place the bar's parts, since
// QScrollBar::initStyleOption() is protected. The values are copied from the bar, so it must be
// set up and resized first.
QStyleOptionSlider optionOf(const QScrollBar &bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.upsideDown = false;
    return option;
}

} // namespace

TEST_P(ThinScrollBar, HasAHandleForTheVisibleShareAndNoArrows) {
    const Bar expected = GetParam();
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, expected.maximum);
    bar.setPageStep(expected.page);
    bar.setValue(expected.value);
    // The width comes from the style's own size hint, which is what the next check tests.
    bar.resize(bar.sizeHint().width(), 400);
    EXPECT_EQ(bar.width(), 10);
    const QStyleOptionSlider option = optionOf(bar);
    QStyle *style = bar.style();
    EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
    EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar).isEmpty());
    const QRect handle = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    EXPECT_EQ(handle.top(), expected.handleTop);
    EXPECT_EQ(handle.height(), expected.handleLength);
}

// In the long list the proportional length, 400 * 10 / 100010, is below a pixel, so the handle
// stays at 24 and its top is (400 - 24) / 2 = 188.
INSTANTIATE_TEST_SUITE_P(Shares, ThinScrollBar,
                         ::testing::Values(Bar{300, 100, 0, 0, 100},     // a quarter visible, at the top
                                           Bar{300, 100, 300, 300, 100}, // at the bottom
                                           Bar{100000, 10, 50000, 188, 24}, // a long list: the shortest handle
                                           Bar{0, 100, 0, 0, 400}));     // nothing to scroll

// The handle first covers y 0 to 99, so the click at 350 pages once, to 100. It then covers 100 to
// 199, and the press at 150 grabs it: 100 pixels of its 300 pixels of travel add 100 to the value.
TEST(ThinScrollBarClicks, BesideTheHandlePageAndOnItDrags) {
    toolkit::AppStyle::install();
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 300);
    bar.setPageStep(100);
    bar.resize(10, 400);
    bar.show();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(5, 350));
    EXPECT_EQ(bar.value(), 100);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 150));
    QTest::mouseMove(&bar, QPoint(5, 250));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, 250));
    EXPECT_EQ(bar.value(), 200);
}
