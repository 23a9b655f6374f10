/*
 * Checks how FillPace moves its allowance after each fetch reported to done(), and the edge cases
 * of two small cache plan types. Each pace case starts from a known allowance and reads the result
 * back through allowed().
 */
#include "state/cache_plan.h"
#include "state/fill_pace.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(FillPaceTest, FailuresHalveDownToTwo) {
    FillPace pace;
    EXPECT_EQ(pace.allowed(), 16);
    // 16 halves to 8, 4 and 2, and the fourth failure leaves it at 2. At 1000 bytes in 10 ms a
    // success would count as fast, so a failure lowers the allowance whatever the speed.
    for (const int expected : {8, 4, 2, 2}) {
        pace.done(false, 1000, milliseconds(10));
        EXPECT_EQ(pace.allowed(), expected);
    }
}

TEST(FillPaceTest, SpeedOfASuccessfulFetchMovesTheAllowance) {
    struct Case {
        std::int64_t bytes;
        microseconds elapsed;
        int change;
    };
    const Case cases[] = {
        {500000, milliseconds(5000), -1},     // small and over 4 s: slow
        {500000, milliseconds(3000), 0},      // neither
        {500000, milliseconds(1200), +1},     // within 1.5 s: fast
        {10485760, milliseconds(50000), -1},  // 209,715 bytes/s: slow
        {10485760, milliseconds(4000), +1},   // 2,621,440 bytes/s: fast
        {10485760, milliseconds(10000), 0},   // 1 MiB/s: neither
        {1048576, milliseconds(5000), -1},    // exactly 1 MiB counts as small
        {0, microseconds(0), +1},             // no time at all: infinite rate
    };
    for (const Case &item : cases) {
        // Starting from 8 leaves room both ways, so the limits of 2 and 16 cannot hide a step.
        FillPace pace(8);
        pace.done(true, item.bytes, item.elapsed);
        EXPECT_EQ(pace.allowed(), 8 + item.change) << item.bytes << " bytes in " << item.elapsed.count() << " us";
    }
}

TEST(FillPaceTest, StaysBetweenTwoAndSixteen) {
    FillPace fast(16);
    fast.done(true, 1000, milliseconds(1));
    EXPECT_EQ(fast.allowed(), 16);
    FillPace slow(2);
    slow.done(true, 1000, milliseconds(9000));
    EXPECT_EQ(slow.allowed(), 2);
}

TEST(CacheFillProgressTest, FractionIsClamped) {
    // The fraction comes from the last two numbers: 500 of 2000 is 0.25, where 1 of 2 would give
    // 0.5. A total of zero gives 0.0, and 3000 of 2000 is held at 1.0.
    EXPECT_EQ((CacheFillProgress{0, 0, 0, 0}.fraction()), 0.0);
    EXPECT_EQ((CacheFillProgress{1, 2, 3000, 2000}.fraction()), 1.0);
    EXPECT_EQ((CacheFillProgress{1, 2, 500, 2000}.fraction()), 0.25);
    EXPECT_TRUE(CachePlan<int>{}.isEmpty());
    EXPECT_FALSE((CachePlan<int>{{7}, 100, 0}.isEmpty()));
}

} // namespace
