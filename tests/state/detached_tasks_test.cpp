/*
 * Exercises coroutines that are started without an awaiter, first on a bare DetachedTasks, then
 * through a signed-in state that is disposed. In the first test the helpers sleep on a fake clock,
 * so a task moves on only when the test advances time and the order of endings is exact. The
 * second uses delayed service answers instead. Both expect the running count to be zero once the
 * wait is over.
 */
#include "fake_clock.h"
#include "signed_in_fixture.h"

#include "api/detached.h"
#include "state/app_state_logging.h"

#include <gtest/gtest.h>

namespace {

// The callback is taken by value: a coroutine copies its parameters into its frame, so the lambda
// outlives the run() statement that created it.
QCoro::Task<> sleepThen(FakeClock *clock, std::chrono::milliseconds delay, std::function<void()> then) {
    co_await clock->sleep(delay);
    then();
}

QCoro::Task<> failAfter(FakeClock *clock, std::chrono::milliseconds delay) {
    co_await clock->sleep(delay);
    throw std::runtime_error("échec attendu");
}

QCoro::Task<> settleInto(DetachedTasks *tasks, bool *settled) {
    co_await tasks->settle();
    *settled = true;
}

TEST(DetachedTasksTest, SettleWaitsForEveryTaskIncludingThoseStartedMeanwhile) {
    FakeClock clock;
    DetachedTasks tasks;
    int ended = 0;
    // Timeline: the failure ends at 5 ms, this task at 10 ms, and the one it starts at 10 + 10 =
    // 20 ms.
    tasks.run(sleepThen(&clock, std::chrono::milliseconds(10),
                        [&] {
                            ++ended;
                            // Started by a task that ends: settle waits for it too.
                            tasks.run(sleepThen(&clock, std::chrono::milliseconds(10), [&] { ++ended; }), lcState(),
                                      "test: ");
                        }),
              lcState(), "test: ");
    tasks.run(failAfter(&clock, std::chrono::milliseconds(5)), lcState(), "test: ");
    EXPECT_EQ(tasks.running(), 2);

    bool settled = false;
    // The task starts running at once and suspends inside settle(), as two tasks are under way.
    QCoro::Task<> settling = settleInto(&tasks, &settled);
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(tasks.running(), 1) << "a failure ends its task";
    clock.advance(std::chrono::milliseconds(5));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(settled);
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(settled);
    EXPECT_EQ(tasks.running(), 0);

    bool settledAtOnce = false;
    QCoro::Task<> idle = settleInto(&tasks, &settledAtOnce);
    EXPECT_TRUE(settledAtOnce) << "nothing running: settled at once";
}

class DisposeTest : public SignedInTest {};

// A refresh that nobody awaits is under way when the state goes: it used to
// resume on the destroyed state (seen by the address sanitizer).
TEST_F(DisposeTest, DisposeWaitsForTheTasksNobodyAwaits) {
    signIn();
    service.delayNext("GET", QStringLiteral("/api/me"), std::chrono::milliseconds(300));
    service.delayNext("GET", QStringLiteral("/api/sync"), std::chrono::milliseconds(300));
    deliver(QStringLiteral("user"), Json{{"id", userId}, {"display_name", "Alice"}});
    EXPECT_GE(state->detachedRunning(), 2) << "the refresh and the sync run unawaited";

    runTask(state->dispose());
    EXPECT_EQ(state->detachedRunning(), 0);
    EXPECT_FALSE(state->syncing());
    // Events then run for 400 ms, longer than the 300 ms delay of the two answers, so a late one
    // would still arrive within the test.
    state.reset();
    // What the service answers afterwards reaches nothing.
    runEventsFor(std::chrono::milliseconds(400));
}

}  // namespace
