// What a screen reader finds of a scroll area while its content changes under
// it: the reader counts the children, then asks for each by index in later
// calls, and the vertical bar may come or go between them.
#include "toolkit/accessibility.h"

#include <QAccessible>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

// A page made anew in a shown window, as the sign-in screens are at each
// change: made without a parent, the area measured its content against Qt's
// first size for a widget (640 by 480) and counts a bar until the next pass
// of the event loop, which finds the page fits the window. A reader that
// counted then asks for a child that is no more: that is nothing, never a
// read beyond the children.
TEST(ScrollAreaPage, AChildCountedBeforeItsFirstLayoutAndAskedForAfterIsNothing) {
    toolkit::installAccessibility();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *page = new QScrollArea;
    page->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setMinimumHeight(600);
    page->setWidget(content);
    layout->addWidget(page);
    page->show();

    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(page);
    ASSERT_NE(reader, nullptr);
    const int counted = reader->childCount();
    ASSERT_EQ(counted, 2) << "the viewport and the bar, before the first layout";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->verticalScrollBar()->isVisible(); }));
    for (const int index : {counted - 1, counted, 100})
        EXPECT_EQ(reader->child(index), nullptr) << "child " << index;
    ASSERT_NE(reader->child(0), nullptr);
    EXPECT_EQ(reader->child(0)->object(), page->viewport());
}

// A painted view of its own, over a bare scroll area.
class PaintedView : public QAbstractScrollArea {};

// Only plain scroll areas are read by the toolkit; a list or a text view keeps
// what Qt reads of it.
TEST(ScrollAreaKinds, KeepTheRoleQtGivesThem) {
    toolkit::installAccessibility();
    const struct {
        const char *kind;
        std::function<QWidget *()> make;
        QAccessible::Role role;
    } kinds[] = {
        {"scroll area", [] { return new QScrollArea; }, QAccessible::Client},
        {"painted view", [] { return new PaintedView; }, QAccessible::Client},
        {"list", [] { return new QListView; }, QAccessible::List},
        {"text", [] { return new QPlainTextEdit; }, QAccessible::EditableText},
    };
    for (const auto &kind : kinds) {
        const std::unique_ptr<QWidget> view(kind.make());
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(view.get());
        ASSERT_NE(reader, nullptr) << kind.kind;
        EXPECT_EQ(reader->role(), kind.role) << kind.kind;
        EXPECT_EQ(reader->child(reader->childCount()), nullptr) << kind.kind;
    }
}

} // namespace
