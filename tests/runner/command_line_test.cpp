/*
 * Checks how the runner turns argv into a string list and picks the window's start state from it.
 * The second test feeds the list made by the first step into the second, as a start of the program
 * would.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The vector has no null pointer after its last element, so the function under test must stop at
// the count it is given.
QStringList read(std::vector<const char *> argv) {
    return runner::commandLineArgsUtf8(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, PassesEveryArgumentAfterTheProgramNameInOrderAsUtf8) {
    EXPECT_EQ(read({"quorin", "--minimized", "/home/zoë/été.mp4", ""}),
              (QStringList{QStringLiteral("--minimized"), QStringLiteral("/home/zoë/été.mp4"), QString()}));
    EXPECT_TRUE(read({"quorin"}).isEmpty());
    // Bytes that are not UTF-8 give an empty argument at their place.
    EXPECT_EQ(read({"quorin", "a", "\xff\xfe", "b"}),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
}

TEST(CommandLine, OnlyTheExactFlagStartsMinimized) {
    const struct {
        const char *argument;
        bool minimized;
    } cases[] = {
        {"--minimized", true}, {"--Minimized", false}, {"--minimized=1", false},
        {"-minimized", false}, {"--minimized ", false}, {"minimized", false},
    };
    for (const auto &test : cases) {
        // Another argument comes first, so the flag has to be found at any position.
        const QStringList arguments = read({"quorin", "--other", test.argument});
        EXPECT_EQ(runner::startState(arguments, true),
                  test.minimized ? runner::StartState::hidden : runner::StartState::shown)
            << test.argument;
        EXPECT_EQ(runner::startState(arguments, false),
                  test.minimized ? runner::StartState::minimized : runner::StartState::shown)
            << "without a tray the window stays reachable: " << test.argument;
        // Three argv entries less the program name leave two; the flag is read but not taken out.
        EXPECT_EQ(arguments.size(), 2) << "every argument is still passed on";
    }
}

} // namespace
