#include <QApplication>

#include <gtest/gtest.h>

#include "test_program.h"

// For tests that make widgets. Paths are the real ones: tests that write
// files point the XDG variables at throw-away folders first.
int main(int argc, char **argv) {
    // Listing the tests happens without the test's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!selectTestProgram(argc, argv))
        return 1;
    return RUN_ALL_TESTS();
}
