/*
 * Runs timed steps through one chain on a fake clock and reads a shared log to see which step was
 * active when. Each step logs before and after its sleep, so an overlap or a wrong order shows as
 * a misplaced entry.
 */
#include "crypto/serial_chain.h"

#include "fake_clock.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace {

TEST(SerialChainTest, StepsRunInOrderOneAtATimeAndAFailureStopsOnlyItsOwn) {
    FakeClock clock;
    SerialChain chain;
    std::vector<std::string> log;
    const auto step = [&](std::string name, int ms, bool fails) -> SerialChain::Step {
        // The captures live in the lambda object, not in the coroutine's frame, so the chain has
        // to keep the step until its coroutine ends.
        return [&clock, &log, name, ms, fails]() -> QCoro::Task<> {
            log.push_back(name + " starts");
            co_await clock.sleep(std::chrono::milliseconds(ms));
            log.push_back(name + " ends");
            if (fails)
                throw std::runtime_error(name + " failed");
        };
    };
    auto first = chain.append(step("a", 30, true));
    auto second = chain.append(step("b", 10, false));
    chain.append(step("c", 0, false));  // nobody waits for this one
    EXPECT_EQ(log, std::vector<std::string>{"a starts"});

    clock.advance(std::chrono::milliseconds(30));
    EXPECT_EQ(log, (std::vector<std::string>{"a starts", "a ends", "b starts"}));
    clock.advance(std::chrono::milliseconds(10));
    // The step c sleeps 0 ms, so it starts and ends within the same advance that ends b.
    EXPECT_EQ(log, (std::vector<std::string>{"a starts", "a ends", "b starts", "b ends", "c starts", "c ends"}));
    // The failure of a is kept in its own task and thrown only here, after b and c have run.
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    runTask(std::move(second));

    // A chain whose steps all ended starts the next one at once.
    auto later = chain.append(step("d", 0, false));
    EXPECT_EQ(log.back(), "d starts");
    clock.flush();
    runTask(std::move(later));
}

} // namespace
