#include <QCoreApplication>

#include <benchmark/benchmark.h>

// Benchmarks run with a Qt application object, so that networking and
// coroutines have an event loop to run on.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
