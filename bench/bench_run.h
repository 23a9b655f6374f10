#pragma once

#include <QtGlobal>

// The test command runs every benchmark once at a tiny size, with
// VELMORA_BENCH_SMOKE set, to see that it still completes and that its
// checks hold; the benchmark command runs them at their real size.
inline bool smokeRun() {
    static const bool smoke = qEnvironmentVariableIsSet("VELMORA_BENCH_SMOKE");
    return smoke;
}

// `real`, or `tiny` in a smoke run.
template <typename T>
T benchSize(T real, T tiny) {
    return smokeRun() ? tiny : real;
}

// Runs the benchmarks that the command line selects. Answers the exit status
// of the program: a failure when the arguments are unknown or a benchmark
// stopped with an error.
int runBenchmarks(int argc, char **argv);
