/*
 * Checks timers, sleeps and time readings on two clocks: FakeClock, which these tests move with
 * advance, and SystemClock, which needs the Qt event loop to run. A timer lasts no longer than its
 * handle, so the tests keep the handles in variables.
 */
#include "api/clock.h"
#include "fake_clock.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

TEST(FakeClockTest, FiresDueTimersInOrderAtTheirDueTime) {
    FakeClock clock;
    const auto start = clock.now();
    std::vector<std::pair<int, qint64>> fired;
    // The tag is copied because the parameter is gone once record returns; the list, start and
    // clock outlive the callbacks.
    auto record = [&](int tag) { return [&, tag] { fired.emplace_back(tag, start.msecsTo(clock.now())); }; };

    auto late = clock.singleShot(300ms, record(3));
    auto early = clock.singleShot(100ms, record(1));
    auto sameTimeSecond = clock.singleShot(100ms, record(2));

    clock.advance(99ms);
    EXPECT_TRUE(fired.empty());
    // Now at 249 ms, yet both callbacks read 100: the clock stops at each due time while it
    // advances. Timers due together fire in the order they were armed.
    clock.advance(150ms);
    EXPECT_EQ(fired, (std::vector<std::pair<int, qint64>>{{1, 100}, {2, 100}}));
    EXPECT_FALSE(early.active());
    EXPECT_TRUE(late.active());
    clock.advance(1s);
    EXPECT_EQ(fired.back(), (std::pair<int, qint64>{3, 300}));
}

TEST(FakeClockTest, PeriodicTimerRepeatsUntilCancelled) {
    FakeClock clock;
    int ticks = 0;
    // 100 s hold four periods of 25 s, the last ending exactly at the target time, which counts as
    // due.
    auto timer = clock.periodic(25s, [&] { ++ticks; });
    clock.advance(100s);
    EXPECT_EQ(ticks, 4);
    timer.cancel();
    clock.advance(100s);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FakeClockTest, DestroyingTheHandleCancelsAndCallbacksMayCancelThemselves) {
    FakeClock clock;
    int fired = 0;
    {
        auto dropped = clock.singleShot(1s, [&] { ++fired; });
    }
    // Declared before it is assigned so that the callback can refer to it and cancel its own
    // timer.
    TimerHandle self;
    self = clock.periodic(1s, [&] {
        ++fired;
        self.cancel();
    });
    clock.advance(5s);
    EXPECT_EQ(fired, 1);
}

TEST(FakeClockTest, TimersArmedByACallbackFireWithinTheSameAdvance) {
    FakeClock clock;
    std::vector<qint64> at;
    TimerHandle second;
    // The second delay counts from the first timer's due time, not from the end of the advance:
    // 1000 + 2000 = 3000.
    auto first = clock.singleShot(1s, [&] {
        at.push_back(clock.monotonicMs());
        second = clock.singleShot(2s, [&] { at.push_back(clock.monotonicMs()); });
    });
    clock.advance(10s);
    EXPECT_EQ(at, (std::vector<qint64>{1000, 3000}));
    EXPECT_EQ(clock.monotonicMs(), 10000);
}

TEST(FakeClockTest, SleepResumesTheCoroutineWhenTimeAdvances) {
    FakeClock clock;
    bool resumed = false;
    // The coroutine's frame keeps references to the lambda's captures: keep the lambda alive.
    auto sleepThenMark = [&]() -> QCoro::Task<> {
        co_await clock.sleep(4s);
        resumed = true;
    };
    auto sleeper = sleepThenMark();
    clock.advance(3999ms);
    EXPECT_FALSE(resumed);
    clock.advance(1ms);
    EXPECT_TRUE(resumed);
}

TEST(SystemClockTest, SingleShotAndSleepRunOnTheEventLoop) {
    SystemClock clock;
    bool fired = false;
    auto timer = clock.singleShot(10ms, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }));
    EXPECT_FALSE(timer.active());

    const auto before = clock.monotonicMs();
    auto sleepBriefly = [&]() -> QCoro::Task<> { co_await clock.sleep(20ms); };
    runTask(sleepBriefly());
    // Leaves one millisecond for rounding.
    EXPECT_GE(clock.monotonicMs() - before, 19);
}

// "Now" in UTC is the instant that "now" reads, whichever clock reads it.
TEST(ClockTest, NowInUtcIsTheSameInstantAsNow) {
    FakeClock fake(QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::LocalTime));
    EXPECT_EQ(fake.nowUtc().timeSpec(), Qt::UTC);
    // QDateTime compares instants, so a local and a UTC value can be equal.
    EXPECT_EQ(fake.nowUtc(), fake.now());

    SystemClock system;
    // Real time moves between calls, so the UTC reading is bracketed by two others.
    const QDateTime before = system.now();
    const QDateTime utc = system.nowUtc();
    const QDateTime after = system.now();
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    EXPECT_LE(before, utc);
    EXPECT_LE(utc, after);
}
