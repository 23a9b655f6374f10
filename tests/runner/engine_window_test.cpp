// The main window in this process, with the test application library and the
// desktop service on top of it.
#include "build_paths.h"
#include "engine_window.h"
#include "layout_check.h"

#include "api/clock.h"
#include "platform/desktop_service.h"
#include "platform/desktop_service_qt.h"
#include "platform/desktop_service_shell.h"

#include "run_task.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// The application library comes from the build folder. The second path does not exist, and the
// test library opens its window without it.
velmora::engine::EngineProject testProject() {
    return {inBuildFolder(QStringLiteral(TEST_APP_LIBRARY)), QStringLiteral("/nonexistent"), {}};
}

TEST(EngineWindow, OpensHiddenAtItsPlaceAndAppearsAfterTheFirstFrame) {
    runner::EngineWindow window(testProject(), runner::StartState::shown);
    ASSERT_TRUE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    // open returns while the window is still hidden; it appears later, from the event loop, which
    // waitUntil keeps running.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora"));
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    // The position is that of the outer frame, but the size is that of the area inside it, so the
    // two checks use different calls.
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(window.size(), QSize(1200, 800));
    // The same ten that plugins_test.cpp lists by name; a plugin added or removed changes both
    // tests.
    EXPECT_EQ(window.engine()->plugins().names().size(), 10);

    // For review, under the build folder.
    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(cleanLayout(&window, QStringLiteral("screenshots/main_window.png")));
}

TEST(EngineWindow, ComesToTheFrontFromTheTrayOrMinimized) {
    runner::EngineWindow window(testProject(), runner::StartState::shown);
    ASSERT_TRUE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    window.hide();
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());

    // Qt keeps the maximized flag while a window is minimized, so bringToFront has to clear the
    // minimized flag alone. Replacing the whole state would lose the maximizing.
    window.showMaximized();
    window.showMinimized();
    window.bringToFront();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized()) << "restored to the state before it was minimised";
}

TEST(EngineWindow, CannotOpenWithoutItsApplication) {
    runner::EngineWindow window({QStringLiteral("/nonexistent/app.so"), {}, {}}, runner::StartState::shown);
    // A library that cannot be loaded makes open return false and leaves engine() null, so callers
    // check the result before they use the engine.
    EXPECT_FALSE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    EXPECT_EQ(window.engine(), nullptr);
}

TEST(EngineWindow, StartedMinimizedAppearsMinimizedAfterTheFirstFrame) {
    runner::EngineWindow window(testProject(), runner::StartState::minimized);
    ASSERT_TRUE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    // For Qt a minimized window also counts as visible, so this does not contradict the wait
    // above.
    EXPECT_TRUE(window.isMinimized());
}

// The window of the engine, no tray (as on the offscreen desktop), and the
// end of the process recorded instead of done.
struct TraylessShell final : DesktopShell {
    // Dereferences the engine, so the window must have been opened successfully before this shell
    // is made.
    explicit TraylessShell(runner::EngineWindow &main) : window(makeWidgetWindow(*main.engine(), main)) {}
    DesktopWindow *mainWindow() override { return window.get(); }
    std::unique_ptr<TrayIcon> createTrayIcon() override { return nullptr; }
    QString assetPath(const QString &relative) const override { return relative; }
    void exitProcess(int code) override { exitCode = code; }
    // Records the same as exitProcess, so a test with this shell sees the exit code but not which
    // of the two endings was taken.
    void abandonProcess(int code) override { exitCode = code; }
    std::unique_ptr<DesktopWindow> window;
    std::optional<int> exitCode;
};

TEST(EngineWindow, ClosingWithoutATrayQuitsOnceWhatIsPendingIsSaved) {
    runner::EngineWindow window(testProject(), runner::StartState::shown);
    ASSERT_TRUE(window.open(QStringLiteral("Velmora"), {10, 10}, {1200, 800}));
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    TraylessShell shell(window);
    // The real clock will do here: the save ends at once, so no limit has to run out. The service
    // is declared after the shell and destroyed before it.
    DesktopService desktop(Clock::system());
    bool flushed = false;
    desktop.flushPending = [&]() -> QCoro::Task<> {
        flushed = true;
        co_return;
    };
    runTask(desktop.init(QStringLiteral("en"), shell));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmora 2.3.2"));
    EXPECT_EQ(window.minimumSize(), QSize(400, 560));

    // close() returns false when the close event was ignored, which is how the service's cancelled
    // close shows in a real widget.
    EXPECT_FALSE(window.close()) << "the window stays until the process ends";
    ASSERT_TRUE(waitUntil([&] { return shell.exitCode.has_value(); }));
    EXPECT_TRUE(flushed);
    EXPECT_EQ(shell.exitCode, 0);
}

} // namespace
