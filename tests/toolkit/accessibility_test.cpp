// What a screen reader finds of a scroll area while its content changes under
// it: the reader counts the children, then asks for each by index in later
// calls, and the vertical bar may come or go between them.
#include "toolkit/accessibility.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ScrollAreaReading : public testing::Test {
protected:
    void SetUp() override {
        toolkit::installAccessibility();
        content = new QWidget;
        content->setFixedSize(150, 400);
        area.setWidget(content);
        area.resize(200, 100);
        area.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
        ASSERT_TRUE(barShows(true));
        reader = QAccessible::queryAccessibleInterface(&area);
        ASSERT_NE(reader, nullptr);
    }

    // Gives the content a height that needs the bar or not, and waits for the bar to follow.
    bool barShows(bool shown) {
        content->setFixedHeight(shown ? 400 : 40);
        return QTest::qWaitFor([&] { return area.verticalScrollBar()->isVisible() == shown; });
    }
    QObject *childObject(int index) const {
        QAccessibleInterface *child = reader->child(index);
        return child ? child->object() : nullptr;
    }

    QScrollArea area;
    QWidget *content = nullptr;
    QAccessibleInterface *reader = nullptr;
};

// The viewport, then the bar's container while the bar shows; each child
// knows its index and is found at its place on the screen.
TEST_F(ScrollAreaReading, ItsChildrenAreTheViewportAndTheBarWhileItShows) {
    QWidget *barContainer = area.verticalScrollBar()->parentWidget();
    for (const bool shown : {true, false}) {
        ASSERT_TRUE(barShows(shown));
        const QList<QObject *> expected =
            shown ? QList<QObject *>{area.viewport(), barContainer} : QList<QObject *>{area.viewport()};
        ASSERT_EQ(reader->childCount(), expected.size()) << "bar shown: " << shown;
        for (int index = 0; index < expected.size(); ++index) {
            EXPECT_EQ(childObject(index), expected[index]) << "bar shown: " << shown << ", child " << index;
            EXPECT_EQ(reader->indexOfChild(reader->child(index)), index) << "bar shown: " << shown;
        }
        const QPoint viewportMiddle = area.viewport()->mapToGlobal(area.viewport()->rect().center());
        QAccessibleInterface *atViewport = reader->childAt(viewportMiddle.x(), viewportMiddle.y());
        EXPECT_EQ(atViewport ? atViewport->object() : nullptr, area.viewport()) << "bar shown: " << shown;
        EXPECT_EQ(reader->role(), QAccessible::Client);
    }
}

// Counted with the bar, asked for after it went: what is past the end is
// nothing, never a read beyond the children.
TEST_F(ScrollAreaReading, AChildAskedForPastTheEndIsNothing) {
    const int counted = reader->childCount();
    ASSERT_EQ(counted, 2);
    ASSERT_TRUE(barShows(false));
    for (const int index : {counted - 1, counted, 100})
        EXPECT_EQ(reader->child(index), nullptr) << "child " << index;
    EXPECT_EQ(childObject(0), area.viewport());
}

} // namespace
