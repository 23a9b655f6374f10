/*
 * Runs the selected benchmarks through a reporter that prints as usual and counts failed runs,
 * then turns that count into the exit status.
 */
#include "bench_run.h"

#include <benchmark/benchmark.h>

namespace {

// The console report, counting the benchmarks that stopped with an error.
class FailureCountingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            failures += run.error_occurred ? 1 : 0;
        // Without this call no results would be printed.
        ConsoleReporter::ReportRuns(runs);
    }

    int failures = 0;
};

}  // namespace

int runBenchmarks(int argc, char **argv) {
    ::benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv.
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureCountingReporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    return reporter.failures == 0 ? 0 : 1;
}
