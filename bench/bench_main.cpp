#include "bench_run.h"

#include <QCoreApplication>

// Benchmarks run with a Qt application object, so that networking and
// coroutines have an event loop to run on.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
