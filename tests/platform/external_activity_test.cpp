/*
 * Checks how long an ExternalActivity stays active around the coroutines given to its run method.
 * The timed tests start a simulated dialog, advance a fake clock to its end, collect the outcome
 * through runTask and then probe one millisecond before and exactly at the end of a two-second
 * tail. Nothing waits in real time, so the limits can be tested exactly.
 */
#include "fake_clock.h"
#include "platform/external_activity.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using std::chrono::milliseconds;

QCoro::Task<int> dialog(FakeClock &clock, milliseconds open, bool fails = false) {
    co_await clock.sleep(open);
    if (fails)
        throw std::runtime_error("dialog failed");
    co_return 42;
}

class ExternalActivityTest : public ::testing::Test {
protected:
    // Declared before _activity, which is constructed with it and is destroyed first.
    FakeClock _clock;
    ExternalActivity _activity{_clock};
};

TEST_F(ExternalActivityTest, ActiveDuringAnActionAndTwoSecondsAfter) {
    EXPECT_FALSE(_activity.active());
    auto running = _activity.run([this] { return dialog(_clock, milliseconds(500)); });
    EXPECT_TRUE(_activity.active());
    _clock.advance(milliseconds(500));
    EXPECT_EQ(runTask(std::move(running)), 42);
    // The dialog ended at 500, so the activity still holds at 2499 and is over at 2500.
    _clock.advance(milliseconds(1999));
    EXPECT_TRUE(_activity.active());
    _clock.advance(milliseconds(1));
    EXPECT_FALSE(_activity.active());
}

TEST_F(ExternalActivityTest, OverlappingActionsCountUntilTheLaterEnds) {
    auto first = _activity.run([this] { return dialog(_clock, milliseconds(100)); });
    auto second = _activity.run([this] { return dialog(_clock, milliseconds(5000)); });
    _clock.advance(milliseconds(4000));
    runTask(std::move(first));
    EXPECT_TRUE(_activity.active()) << "the second is still open";
    _clock.advance(milliseconds(1000));
    runTask(std::move(second));
    // The tail counts from the second dialog's end at 5000: active at 6999, idle at 7000.
    _clock.advance(milliseconds(1999));
    EXPECT_TRUE(_activity.active());
    _clock.advance(milliseconds(1));
    EXPECT_FALSE(_activity.active());
}

TEST_F(ExternalActivityTest, FailedActionStillEndsTheCount) {
    auto failing = _activity.run([this] { return dialog(_clock, milliseconds(10), true); });
    _clock.advance(milliseconds(10));
    // The exception passes through run to whoever awaits it, and the two-second tail follows as
    // after a success.
    EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
    EXPECT_TRUE(_activity.active());
    _clock.advance(milliseconds(2000));
    EXPECT_FALSE(_activity.active());
}

// A dialog that runs its own event loop from its first step, before it
// first suspends, still falls inside the count.
TEST_F(ExternalActivityTest, ActionStartsOnlyOnceCounted) {
    bool activeAtStart = false;
    auto action = [&]() -> QCoro::Task<int> {
        activeAtStart = _activity.active();
        co_return 7;
    };
    EXPECT_EQ(runTask(_activity.run(action)), 7);
    EXPECT_TRUE(activeAtStart);
}

} // namespace
