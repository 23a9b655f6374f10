/*
 * Drives a DesktopService with a fake clock and a recording shell, so that window, tray and
 * process end can be checked without a desktop. init gives the service the shell; the service then
 * makes its tray and puts callbacks on the window, which the tests fire by hand before they read
 * what was recorded. The quit tests plug coroutines into hangUp, flushPending and stopMedia, hold
 * some of them at a Gate and move the clock to their limits. Coroutines advance through the event
 * loop, so a check after a clock step first runs events with runTask, waitUntil or processEvents.
 */
#include "platform/desktop_service.h"
#include "platform/desktop_service_shell.h"

#include "fake_clock.h"
#include "recording_window.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QCoroSignal>

#include <gtest/gtest.h>

// Q_OBJECT in a source file needs the moc include at the end of this file; without it the signal
// has no definition and linking fails.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Wakes the coroutines already waiting on it. One that starts to wait after the emission
    // misses it, so a test first makes sure that the step has begun.
    void opened();
};

namespace {

using namespace std::chrono_literals;

// A tray that records what is done to it: no desktop here shows a tray.
struct TrayState {
    QString image, tooltip;
    std::vector<TrayMenuItem> menu;
    // alive is true from the tray's construction to its destruction, which tells a destroyed tray
    // from one that is merely hidden.
    bool visible = false, alive = false;
    // These count calls, not differences: setting the same text again still adds one, so a
    // redundant update is noticed.
    int tooltipChanges = 0, menuChanges = 0;
    // Points into the living tray and is null when there is none; it must not be followed after
    // the service has quit.
    std::function<void()> *onClick = nullptr;
};

// Writes into a state owned by the shell, so the tests can still read it once the service has
// destroyed the tray.
struct RecordingTray final : TrayIcon {
    explicit RecordingTray(TrayState &state) : state(state) {
        state.alive = true;
        // The address is kept, not a copy: the handler is assigned after this constructor has run,
        // and a copy taken here would stay empty.
        state.onClick = &onClick;
    }
    ~RecordingTray() override {
        state.alive = false;
        state.onClick = nullptr;
    }
    void setImage(const QString &path) override { state.image = path; }
    void setTooltip(const QString &tooltip) override {
        state.tooltip = tooltip;
        ++state.tooltipChanges;
    }
    void setMenu(std::vector<TrayMenuItem> items) override {
        state.menu = std::move(items);
        ++state.menuChanges;
    }
    void setVisible(bool visible) override { state.visible = visible; }
    TrayState &state;
};

// Set hasWindow and hasTray before init, which is when the service asks for both. The window and
// the tray state live in this object, so it must outlive the service that uses them.
struct RecordingShell final : DesktopShell {
    RecordingWindow window;
    bool hasWindow = true, hasTray = true;
    TrayState tray;
    // Empty until one of the two endings is called, so an empty value means that the process would
    // still be running.
    std::optional<int> exitCode;
    bool abandoned = false;

    DesktopWindow *mainWindow() override { return hasWindow ? &window : nullptr; }
    std::unique_ptr<TrayIcon> createTrayIcon() override {
        return hasTray ? std::make_unique<RecordingTray>(tray) : nullptr;
    }
    QString assetPath(const QString &relative) const override { return QStringLiteral("/assets/") + relative; }
    // Both endings just record and return, so the code after the call goes on running here, which
    // a real process end would not allow.
    void exitProcess(int code) override { exitCode = code; }
    void abandonProcess(int code) override {
        exitCode = code;
        abandoned = true;
    }
};

// Shows language, key and parameters in one text: "fr", "tray_unread" and n = 3 give
// "fr:tray_unread n=3". With several parameters their order would be that of QHash, which is
// unspecified; the texts compared here have one at most.
QString bracketed(const QString &language, const QString &key, const QHash<QString, QString> &parameters) {
    QString text = language + u':' + key;
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        text += u' ' + it.key() + u'=' + it.value();
    return text;
}

// Flattens the menu into one list, with "---" for a separator, so a single comparison covers
// labels, order and separators.
QStringList labels(const std::vector<TrayMenuItem> &menu) {
    QStringList list;
    for (const auto &item : menu)
        list.append(item.separator ? QStringLiteral("---") : item.label);
    return list;
}

class DesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before init, which already builds the menu: its first labels come out translated
        // although setMenu is called once.
        desktop.translate = bracketed;
        runTask(desktop.init(QStringLiteral("fr"), shell));
    }
    FakeClock clock;
    RecordingShell shell;
    // Declared last and so destroyed first, while the clock and the shell it refers to still
    // exist.
    DesktopService desktop{clock};
};

TEST_F(DesktopServiceTest, TakesOverTheWindowAndMakesTheTrayOnce) {
    EXPECT_EQ(shell.window.title, QStringLiteral("Velmora 2.3.2"));
    EXPECT_EQ(shell.window.minimum, QSize(400, 560));
    EXPECT_TRUE(shell.window.centred);
    // "assets" appears twice because the service asks for "assets/branding/tray.ico" and this
    // shell puts "/assets/" before it.
    EXPECT_EQ(shell.tray.image, QStringLiteral("/assets/assets/branding/tray.ico"));
    EXPECT_TRUE(shell.tray.visible);
    EXPECT_EQ(labels(shell.tray.menu), (QStringList{QStringLiteral("fr:tray_open"), QStringLiteral("---"),
                                                    QStringLiteral("fr:tray_quit")}));
    EXPECT_EQ(shell.tray.tooltip, QStringLiteral("Velmora"));

    // A second start, in another language, changes nothing.
    shell.window.title.clear();
    runTask(desktop.init(QStringLiteral("de"), shell));
    // The title was cleared by hand, so it is still empty only if the second init did not write it
    // again.
    EXPECT_TRUE(shell.window.title.isEmpty());
    EXPECT_EQ(shell.tray.menuChanges, 1);
}

TEST_F(DesktopServiceTest, TheTooltipCarriesTheUnreadCount) {
    // Zero and negative counts give the bare name. The last row leaves the count at 1, on which
    // the checks after the loop build.
    const struct {
        int unread;
        const char *tooltip;
    } cases[] = {{3, "Velmora — fr:tray_unread n=3"}, {0, "Velmora"}, {-1, "Velmora"}, {1, "Velmora — fr:tray_unread n=1"}};
    for (const auto &test : cases) {
        desktop.setUnread(test.unread, true);
        EXPECT_EQ(shell.tray.tooltip, QString::fromUtf8(test.tooltip)) << test.unread;
    }
    // The count already shown, or the language already set, changes nothing.
    const int changes = shell.tray.tooltipChanges;
    desktop.setUnread(1, false);
    desktop.setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(shell.tray.tooltipChanges, changes);
    EXPECT_EQ(shell.tray.menuChanges, 1);

    // A new language rewrites both the tooltip and the menu, and the count of 1 is kept across the
    // change.
    desktop.setLanguage(QStringLiteral("it"));
    EXPECT_EQ(shell.tray.tooltip, QStringLiteral("Velmora — it:tray_unread n=1"));
    EXPECT_EQ(labels(shell.tray.menu).constFirst(), QStringLiteral("it:tray_open"));
}

TEST_F(DesktopServiceTest, ClosingHidesToTheTrayAndTheTrayBringsTheWindowBack) {
    ASSERT_TRUE(shell.window.onCloseRequest);
    // True tells the window to ignore the close. The window must then be hidden, not minimized,
    // since the tray is the way back to it.
    EXPECT_TRUE(shell.window.onCloseRequest()) << "the close is cancelled";
    EXPECT_FALSE(shell.window.visible);
    EXPECT_FALSE(shell.window.minimized);

    // The window is now hidden and minimized at once, so the click has to undo both before it
    // gives the focus.
    shell.window.minimized = true;
    (*shell.tray.onClick)();
    EXPECT_TRUE(shell.window.visible);
    EXPECT_FALSE(shell.window.minimized);
    EXPECT_EQ(shell.window.focuses, 1);

    // The menu's first item does the same.
    shell.window.visible = false;
    shell.tray.menu.front().onClick();
    EXPECT_TRUE(shell.window.visible);
}

TEST_F(DesktopServiceTest, TheUserIsLookingOnlyAtAVisibleUnminimizedFocusedWindow) {
    // The first row meets all three conditions and each later row breaks exactly one, so dropping
    // any condition from the check fails a row.
    const struct {
        bool visible, minimized, focused, looking;
    } cases[] = {
        {true, false, true, true},
        {false, false, true, false},
        {true, true, true, false},
        {true, false, false, false},
    };
    for (const auto &test : cases) {
        shell.window.visible = test.visible;
        shell.window.minimized = test.minimized;
        shell.window.focused = test.focused;
        EXPECT_EQ(desktop.userIsLooking(), test.looking)
            << test.visible << test.minimized << test.focused;
    }
}

TEST(DesktopService, WithoutAWindowEverythingIsQuietAndTheUserCountsAsLooking) {
    FakeClock clock;
    RecordingShell shell;
    // mainWindow now returns null, so each call below must cope without a window; the setters do
    // nothing and the queries return fixed answers.
    shell.hasWindow = false;
    DesktopService desktop(clock);
    runTask(desktop.init(QStringLiteral("en"), shell));
    EXPECT_TRUE(desktop.userIsLooking());
    EXPECT_FALSE(desktop.canFullScreen());
    desktop.setFullScreen(true);
    desktop.showWindow();
    EXPECT_FALSE(desktop.isFullScreen());
}

TEST_F(DesktopServiceTest, QuittingHangsUpThenSavesThenStopsTheMediaThenEndsWithZero) {
    QStringList steps;
    desktop.hangUp = [&]() -> QCoro::Task<> {
        steps.append(QStringLiteral("hang-up"));
        co_return;
    };
    desktop.flushPending = [&]() -> QCoro::Task<> {
        steps.append(QStringLiteral("flush"));
        co_return;
    };
    desktop.stopMedia = [&]() -> QCoro::Task<> {
        steps.append(QStringLiteral("media"));
        co_return;
    };
    // The steps end as soon as they are called, so the fake clock never has to move and no limit
    // is reached.
    runTask(desktop.quit());
    EXPECT_EQ(steps, (QStringList{QStringLiteral("hang-up"), QStringLiteral("flush"), QStringLiteral("media")}));
    EXPECT_FALSE(shell.tray.alive);
    EXPECT_EQ(shell.exitCode, 0);
    EXPECT_FALSE(shell.abandoned) << "every step ended: the ordinary end";
}

// A step that ends only when the test opens its gate, or one that fails.
QCoro::Task<> waitForGate(Gate *gate) { co_await qCoro(gate, &Gate::opened); }
QCoro::Task<> failing() {
    throw std::runtime_error("no call service");
    // Never reached, but its presence makes this function a coroutine: the exception is then
    // stored in the task and thrown where the task is awaited, not at the call.
    co_return;
}

// GNOME shows no tray: nothing else could end the program.
TEST(DesktopService, WithoutATrayClosingQuitsOnceWhatIsPendingIsSaved) {
    FakeClock clock;
    RecordingShell shell;
    shell.hasTray = false;
    DesktopService desktop(clock);
    Gate gate;
    int flushes = 0;
    desktop.flushPending = [&]() -> QCoro::Task<> {
        ++flushes;
        co_await waitForGate(&gate);
    };
    runTask(desktop.init(QStringLiteral("en"), shell));
    EXPECT_TRUE(shell.window.onCloseRequest()) << "the window stays until the process ends";
    // The close request starts the quit without handing back a task, so the test waits for its
    // effect. The counter rises just before the step waits on the gate.
    ASSERT_TRUE(waitUntil([&] { return flushes == 1; }));
    EXPECT_FALSE(shell.exitCode) << "not before the flush ended";

    // Closing again, or a signal, while it saves starts no second quit.
    EXPECT_TRUE(shell.window.onCloseRequest());
    // This second quit has to end while the first is still held at the gate; if it waited for the
    // first, runTask could not finish, as the gate opens on the next line.
    runTask(desktop.quit());
    Q_EMIT gate.opened();
    ASSERT_TRUE(waitUntil([&] { return shell.exitCode.has_value(); }));
    EXPECT_EQ(shell.exitCode, 0);
    EXPECT_EQ(flushes, 1);
}

TEST_F(DesktopServiceTest, QuittingWaitsABoundedTimeForEachStep) {
    bool flushed = false;
    int ended = 0;
    Gate gate;
    // Captures live in the lambda object, not in the coroutine's frame, so the object stored in
    // the service must outlive the suspended step.
    desktop.hangUp = [&]() -> QCoro::Task<> {
        co_await waitForGate(&gate);
        ++ended;
    };
    desktop.flushPending = [&]() -> QCoro::Task<> {
        flushed = true;
        co_await waitForGate(&gate);
        ++ended;
    };
    auto quitting = desktop.quit();
    // On the fake clock the hang-up runs from 0 to 2000 ms and the save from 2000 to 7000 ms. Each
    // limit is tested one millisecond before and exactly at its end.
    clock.advance(1999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(flushed);
    clock.advance(1ms);
    // The save must have begun before the clock moves again, because its 5 s count from its own
    // start and not from the start of the quit.
    EXPECT_TRUE(waitUntil([&] { return flushed; })) << "the hang-up is given up after 2 s";
    clock.advance(4999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shell.exitCode);
    clock.advance(1ms);
    runTask(std::move(quitting));
    EXPECT_EQ(shell.exitCode, 0) << "saving is given up after 5 s";
    EXPECT_TRUE(shell.abandoned) << "the steps given up must not resume on what the ordinary end destroys";
    EXPECT_FALSE(shell.tray.alive);
    // The abandoned steps may still end later.
    Q_EMIT gate.opened();
    // Both steps write to locals of this test, so it waits for them to end before those locals go.
    EXPECT_TRUE(waitUntil([&] { return ended == 2; }));
}

// Media that do not stop are left to the engine's own end: they hold no state.
TEST_F(DesktopServiceTest, MediaThatDoNotStopAreGivenUpAfterTheirLimitAndTheEndIsOrdinary) {
    Gate gate;
    bool waiting = false;
    bool ended = false;
    desktop.stopMedia = [&]() -> QCoro::Task<> {
        waiting = true;
        co_await waitForGate(&gate);
        ended = true;
    };
    auto quitting = desktop.quit();
    // The limit runs from the start of this step, so the clock may move only once the step is
    // waiting.
    ASSERT_TRUE(waitUntil([&] { return waiting; }));
    clock.advance(DesktopService::mediaStopLimit - 1ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shell.exitCode);
    clock.advance(1ms);
    runTask(std::move(quitting));
    EXPECT_EQ(shell.exitCode, 0);
    // Unlike a save given up, a media step given up still leads to exitProcess and not to
    // abandonProcess.
    EXPECT_FALSE(shell.abandoned);
    Q_EMIT gate.opened();
    EXPECT_TRUE(waitUntil([&] { return ended; }));
}

// A save given up ends the process at once: nothing waits for the media then.
TEST_F(DesktopServiceTest, AfterASaveGivenUpTheMediaAreNotWaitedFor) {
    Gate gate;
    bool mediaWaited = false;
    bool flushed = false;
    desktop.flushPending = [&]() -> QCoro::Task<> {
        co_await waitForGate(&gate);
        flushed = true;
    };
    desktop.stopMedia = [&]() -> QCoro::Task<> {
        mediaWaited = true;
        co_return;
    };
    auto quitting = desktop.quit();
    // Lets the quit reach the save, so that its limit is already running when the clock jumps by
    // the whole of it.
    QCoreApplication::processEvents();
    clock.advance(DesktopService::flushLimit);
    runTask(std::move(quitting));
    EXPECT_TRUE(shell.abandoned);
    EXPECT_FALSE(mediaWaited);
    Q_EMIT gate.opened();
    EXPECT_TRUE(waitUntil([&] { return flushed; }));
}

TEST_F(DesktopServiceTest, AFailedHangUpDoesNotStopQuitting) {
    bool flushed = false;
    // The exception surfaces inside quit, which must catch it and go on to the save; the exit code
    // stays 0 all the same.
    desktop.hangUp = failing;
    desktop.flushPending = [&]() -> QCoro::Task<> {
        flushed = true;
        co_return;
    };
    runTask(desktop.quit());
    EXPECT_TRUE(flushed);
    EXPECT_EQ(shell.exitCode, 0);
}

TEST_F(DesktopServiceTest, TheTrayMenuQuits) {
    bool flushed = false;
    desktop.flushPending = [&]() -> QCoro::Task<> {
        flushed = true;
        co_return;
    };
    // The last item is the quit entry. Its handler returns nothing to await, so the recorded exit
    // code marks the end of the quit.
    shell.tray.menu.back().onClick();
    ASSERT_TRUE(waitUntil([&] { return shell.exitCode.has_value(); }));
    EXPECT_TRUE(flushed);
}

} // namespace

#include "desktop_service_test.moc"
