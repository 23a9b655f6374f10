#pragma once

// One executable holds the tests of several small programs of a folder (see
// velmora_add_test's PROGRAM in tests/CMakeLists.txt), and each of those
// programs still runs in a process of its own: "--test-program=NAME" names it
// (the application's name, so its files and settings stay its own) and
// "--test-sources=FILE,FILE" (paths below the project's folder) keeps the tests
// defined in those files only. Call after InitGoogleTest. Returns false, having
// said why, when the arguments select no test or contradict a --gtest_filter.
bool selectTestProgram(int argc, char **argv);
