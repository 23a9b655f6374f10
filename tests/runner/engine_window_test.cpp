// The main window in this process, with the test application library and the
// desktop service on top of it.
#include "engine_window.h"
#include "layout_check.h"

#include "api/clock.h"
#include "platform/desktop_service.h"
#include "platform/desktop_service_qt.h"

#include "run_task.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

velmora::engine::EngineProject testProject() {
    return {QStringLiteral(TEST_APP_LIBRARY), QStringLiteral("/nonexistent"), {}};
}

TEST(EngineWindow, OpensHiddenAtItsPlaceAndAppearsAfterTheFirstFrame) {
    runner::EngineWindow window(testProject(), false);
    ASSERT_TRUE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(window.size(), QSize(1200, 800));
    EXPECT_EQ(window.engine()->plugins().names().size(), 10);

    // For review, under the build folder.
    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(cleanLayout(&window, QStringLiteral("screenshots/main_window.png")));
}

TEST(EngineWindow, ComesToTheFrontFromTheTrayOrMinimized) {
    runner::EngineWindow window(testProject(), false);
    ASSERT_TRUE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    window.hide();
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());

    window.showMaximized();
    window.showMinimized();
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized()) << "restored to the state before it was minimised";
}

TEST(EngineWindow, CannotOpenWithoutItsApplication) {
    runner::EngineWindow window({QStringLiteral("/nonexistent/app.so"), {}, {}}, false);
    EXPECT_FALSE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    EXPECT_EQ(window.engine(), nullptr);
}

TEST(EngineWindow, ClosingWithoutATrayMinimizesInsteadOfLosingTheWindow) {
    runner::EngineWindow window(testProject(), false);
    ASSERT_TRUE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    EngineDesktopShell shell(*window.engine());
    DesktopService desktop(Clock::system());
    runTask(desktop.init(QStringLiteral("en"), shell));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora 2.3.2"));
    EXPECT_EQ(window.minimumSize(), QSize(400, 560));

    // The offscreen desktop has no tray.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(desktop.userIsLooking());
    desktop.showWindow();
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
}

} // namespace
