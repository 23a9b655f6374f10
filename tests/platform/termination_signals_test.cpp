/*
 * Raises real signals in the test process and checks that TerminationSignals turns each into a
 * single later call on the event loop.
 */
#include "platform/termination_signals.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignalsTest, ASignalBecomesOneCallOnTheEventLoop) {
    QList<int> told;
    // Must exist before the raise, since the default action of these signals ends the process.
    TerminationSignals endSignals([&told](int signal) { told.append(signal); });
    ASSERT_EQ(::raise(GetParam()), 0) << "the process survives the signal";
    EXPECT_TRUE(told.isEmpty()) << "nothing runs inside the signal handler";
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QList<int>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(EndOfSession, TerminationSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

}  // namespace
