#include "flush_events.h"
#include "widgets/settings_page.h"
#include "widgets/settings_stack.h"

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct Pushed {
    QPointer<QWidget> page;
    bool ended = false;
};

// Pushes a settings page and notes when the push has ended.
Pushed *push(SettingsStack &stack, const QString &title) {
    auto *pushed = new Pushed;
    pushed->page = new SettingsPage(title, {});
    [](SettingsStack &stack, Pushed *pushed) -> QCoro::Task<> {
        co_await stack.push(pushed->page);
        pushed->ended = true;
    }(stack, pushed);
    return pushed;
}

} // namespace

// Each way back (the arrow, Escape) pops the top page only, ends its push
// and shows the page below; the root page stays whatever is asked.
TEST(SettingsStack, EveryWayBackPopsTheTopPageOnly) {
    for (const bool byKey : {false, true}) {
        auto *root = new QWidget;
        SettingsStack stack(root);
        stack.resize(400, 500);
        stack.show();
        std::unique_ptr<Pushed> first(push(stack, QStringLiteral("First")));
        std::unique_ptr<Pushed> second(push(stack, QStringLiteral("Second")));
        flushEvents();
        ASSERT_EQ(stack.currentWidget(), second->page.data());

        if (byKey) {
            QTest::keyClick(second->page, Qt::Key_Escape);
        } else {
            auto *back = second->page->findChild<QToolButton *>(QStringLiteral("settings-back"));
            ASSERT_NE(back, nullptr);
            EXPECT_FALSE(back->accessibleName().isEmpty());
            QTest::mouseClick(back, Qt::LeftButton);
        }
        flushEvents();
        EXPECT_TRUE(second->ended) << byKey;
        EXPECT_TRUE(second->page.isNull()) << byKey;
        EXPECT_FALSE(first->ended) << byKey;
        EXPECT_EQ(stack.currentWidget(), first->page.data()) << byKey;

        EXPECT_TRUE(stack.pop());
        flushEvents();
        EXPECT_TRUE(first->ended);
        EXPECT_FALSE(stack.pop());
        QTest::keyClick(root, Qt::Key_Escape);
        EXPECT_EQ(stack.currentWidget(), root);
    }
}

// A page still open when the stack goes ends its push too.
TEST(SettingsStack, PushEndsWhenTheStackGoes) {
    auto stack = std::make_unique<SettingsStack>(new QWidget);
    std::unique_ptr<Pushed> pushed(push(*stack, QStringLiteral("Open")));
    flushEvents();
    EXPECT_FALSE(pushed->ended);
    stack.reset();
    flushEvents();
    EXPECT_TRUE(pushed->ended);
}
