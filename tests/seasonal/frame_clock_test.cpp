/*
 * Checks when a FrameClock runs and how its time grows, with a FakeClock that moves only when a
 * test advances it. The clock runs while its decoration is visible in a window that is not
 * minimised, the application is neither hidden nor suspended, and motion is not reduced. A tick
 * adds one fixed step to time() and emits timeChanged; frame clocks on the same FakeClock share
 * one timer. Tests set the application state by hand, so the results do not rest on what the
 * platform reports.
 */
#include "seasonal/frame_clock.h"

#include "fake_clock.h"
#include "toolkit/theme.h"

#include <gtest/gtest.h>

#include <QWidget>

using seasonal::FrameClock;

namespace {

// Holds a hidden window with one decoration in it. Tests show the window themselves, since being
// shown is one of the conditions under test.
class FrameClockTest : public ::testing::Test {
public:
    void SetUp() override {
        // Saved before the next line changes the theme, which the whole process shares. TearDown
        // puts it back even when an ASSERT ended the test early.
        _savedTheme = toolkit::Theme::current();
        setReducedMotion(false);
        window.resize(200, 100);
        // A child of the window: it becomes visible with window.show() and is deleted with the
        // window.
        decoration = new QWidget(&window);
        decoration->resize(200, 100);
    }
    void TearDown() override { toolkit::Theme::setCurrent(_savedTheme); }

    // Changes one flag in a copy of the current theme. Setting the copy is also what makes a
    // living FrameClock stop or start.
    static void setReducedMotion(bool reduced) {
        toolkit::Theme theme = toolkit::Theme::current();
        theme.setReduceMotion(reduced);
        toolkit::Theme::setCurrent(theme);
    }
    // Lets ten ticks' worth of time pass.
    void tenTicks() { clock.advance(FrameClock::period * 10); }

    // Declared before the window, so it is destroyed after it and after whatever the window still
    // owns.
    FakeClock clock;
    QWidget window;
    QWidget *decoration = nullptr;

private:
    toolkit::Theme _savedTheme;
};

TEST_F(FrameClockTest, TicksInFixedStepsWhileShown) {
    FrameClock frames(decoration, clock);
    frames.setApplicationState(Qt::ApplicationActive);
    EXPECT_FALSE(frames.running()) << "not shown yet";
    window.show();
    ASSERT_TRUE(frames.running());
    int notified = 0;
    QObject::connect(&frames, &FrameClock::timeChanged, [&](double) { ++notified; });
    tenTicks();
    // Ten steps of 0.033 each.
    EXPECT_NEAR(frames.time(), 0.33, 1e-9);
    EXPECT_EQ(notified, 10);
    // A late tick adds one step, however long it was late.
    clock.advance(FrameClock::period * 3 - std::chrono::milliseconds(1));
    // Three periods less a millisecond hold only two whole ones, so two steps are added: 0.33 +
    // 0.066 = 0.396.
    EXPECT_NEAR(frames.time(), 0.33 + 2 * FrameClock::step, 1e-9);
}

TEST_F(FrameClockTest, ReducedMotionKeepsTheClockStill) {
    setReducedMotion(true);
    FrameClock frames(decoration, clock);
    frames.setApplicationState(Qt::ApplicationActive);
    window.show();
    tenTicks();
    EXPECT_FALSE(frames.running());
    EXPECT_EQ(frames.time(), 0.0);
    // Standing still means having no timer at all, not a timer whose ticks are ignored.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    setReducedMotion(false);
    // The theme change alone starts the clock; the window was shown long before.
    EXPECT_TRUE(frames.running());
}

// Each interruption stops the clock, its end starts a new timer, and the
// time continues from where it stopped.
TEST_F(FrameClockTest, StopsAndContinuesWithWhatCanInterruptIt) {
    // `end` undoes what `begin` did. Both get the fixture and the clock, as some interruptions act
    // on the widgets and others on the application state.
    struct Interruption {
        const char *name;
        std::function<void(FrameClockTest &, FrameClock &)> begin;
        std::function<void(FrameClockTest &, FrameClock &)> end;
    };
    const Interruption interruptions[] = {
        {"minimised window", [](FrameClockTest &t, FrameClock &) { t.window.showMinimized(); },
         [](FrameClockTest &t, FrameClock &) { t.window.showNormal(); }},
        {"hidden application", [](FrameClockTest &, FrameClock &f) { f.setApplicationState(Qt::ApplicationHidden); },
         [](FrameClockTest &, FrameClock &f) { f.setApplicationState(Qt::ApplicationActive); }},
        {"suspended application",
         [](FrameClockTest &, FrameClock &f) { f.setApplicationState(Qt::ApplicationSuspended); },
         [](FrameClockTest &, FrameClock &f) { f.setApplicationState(Qt::ApplicationActive); }},
        {"decoration hidden", [](FrameClockTest &t, FrameClock &) { t.decoration->hide(); },
         [](FrameClockTest &t, FrameClock &) { t.decoration->show(); }},
        {"window hidden", [](FrameClockTest &t, FrameClock &) { t.window.hide(); },
         [](FrameClockTest &t, FrameClock &) { t.window.show(); }},
    };
    for (const Interruption &interruption : interruptions) {
        SCOPED_TRACE(interruption.name);
        // A new clock in each round starts again from 0, so the same 0.33 and 0.66 hold for all
        // interruptions.
        FrameClock frames(decoration, clock);
        frames.setApplicationState(Qt::ApplicationActive);
        window.show();
        tenTicks();
        interruption.begin(*this, frames);
        EXPECT_FALSE(frames.running());
        // Time that passes during the interruption is not made up for: the value stays at 0.33,
        // and ten ticks after the end it is 0.66.
        tenTicks();
        EXPECT_NEAR(frames.time(), 0.33, 1e-9);
        interruption.end(*this, frames);
        EXPECT_TRUE(frames.running());
        tenTicks();
        EXPECT_NEAR(frames.time(), 0.66, 1e-9);
        // Hides the window so that the next round starts as the first one did.
        window.hide();
    }
}

TEST_F(FrameClockTest, InactiveApplicationKeepsMoving) {
    FrameClock frames(decoration, clock);
    frames.setApplicationState(Qt::ApplicationActive);
    window.show();
    // Inactive means that the application lost the focus; its windows may still be in view, unlike
    // with the hidden and suspended states above.
    frames.setApplicationState(Qt::ApplicationInactive);
    tenTicks();
    EXPECT_TRUE(frames.running());
    EXPECT_NEAR(frames.time(), 0.33, 1e-9);
}

// Decorations on one clock tick together on one timer, whenever each began,
// so their window repaints once a tick.
TEST_F(FrameClockTest, DecorationsOnOneClockTickTogether) {
    FrameClock first(decoration, clock);
    first.setApplicationState(Qt::ApplicationActive);
    window.show();
    // Puts the start of the second clock between two ticks of the first.
    clock.advance(FrameClock::period / 2);
    auto *other = new QWidget(&window);
    // A child added to a window that is already shown stays hidden until it is shown itself.
    other->show();
    FrameClock second(other, clock);
    second.setApplicationState(Qt::ApplicationActive);
    ASSERT_TRUE(second.running());
    EXPECT_EQ(clock.pendingTimers(), 1u);
    int ticks = 0;
    QObject::connect(&first, &FrameClock::timeChanged, [&] { ++ticks; });
    QObject::connect(&second, &FrameClock::timeChanged, [&] { ++ticks; });
    // The rest of the period, not period / 2 again, because whole-number division may round down:
    // of 33, half is 16 and the rest 17.
    clock.advance(FrameClock::period - FrameClock::period / 2);
    EXPECT_EQ(ticks, 2) << "both in the same tick";
    // The second clock gets a full step although it has run for only about half a period.
    EXPECT_NEAR(second.time(), FrameClock::step, 1e-9);

    // One stops, the other goes on; the timer goes with the last.
    other->hide();
    EXPECT_FALSE(second.running());
    tenTicks();
    // One shared tick and ten alone make 11 steps; the second clock stays at its one.
    EXPECT_NEAR(first.time(), 11 * FrameClock::step, 1e-9);
    EXPECT_NEAR(second.time(), FrameClock::step, 1e-9);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    window.hide();
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(FrameClockTest, DestroyingTheDecorationCancelsItsTimer) {
    FrameClock *frames = new FrameClock(decoration, clock);
    frames->setApplicationState(Qt::ApplicationActive);
    window.show();
    ASSERT_EQ(clock.pendingTimers(), 1u);
    delete decoration;
    // The window has already dropped the deleted child. Clearing the pointer keeps the fixture
    // from holding a dangling one.
    decoration = nullptr;
    EXPECT_EQ(clock.pendingTimers(), 0u);
    // Time goes on after the deletion: a timer left behind would now call into an object that is
    // gone.
    tenTicks();
}

} // namespace
