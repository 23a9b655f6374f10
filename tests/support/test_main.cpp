/*
 * Runs the tests that the command line selects, with Qt's standard paths switched to their test
 * locations.
 */
#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "test_program.h"

int main(int argc, char **argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!selectTestProgram(argc, argv))
        return 1;
    return RUN_ALL_TESTS();
}
