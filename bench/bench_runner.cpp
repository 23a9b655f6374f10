// Start to first frame and idle memory of quorin, side by side with a bare Qt
// window started the same way, as ratios. Both run on the offscreen platform.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "build_paths.h"
#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

struct Sample {
    double firstFrameMs = 0;
    double idleRssMiB = 0;
};

double residentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return 0;
}

// Starts the program, waits for the line that tells of its first frame on
// stdout or stderr, lets it idle for a second, reads its memory and ends it.
Sample measure(const QString &program, const QByteArray &frameLine) {
    // A session's runtime folder is in memory (tmpfs), where the instance
    // lock costs nothing; on disk its synchronous write costs 10-20 ms.
    QTemporaryDir runtime(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/quorin-bench-XXXXXX")
                                                                     : QString());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velmora.runner.debug=true"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);

    Sample sample;
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray output;
    while (!output.contains(frameLine) && process.waitForReadyRead(20000))
        output += process.readAll();
    sample.firstFrameMs = clock.nsecsElapsed() / 1e6;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    sample.idleRssMiB = residentMiB(process.processId());
    process.kill();
    process.waitForFinished();
    if (!output.contains(frameLine))
        throw std::runtime_error("no first frame from " + program.toStdString());
    return sample;
}

void BM_QuorinAgainstBareWindow(benchmark::State &state) {
    Sample quorin, bare;
    for (auto _ : state) {
        const Sample q = measure(inBuildFolder(QStringLiteral(QUORIN_PROGRAM)), "first frame drawn");
        const Sample b = measure(inBuildFolder(QStringLiteral(BARE_WINDOW_PROGRAM)), "frame");
        quorin.firstFrameMs += q.firstFrameMs;
        quorin.idleRssMiB += q.idleRssMiB;
        bare.firstFrameMs += b.firstFrameMs;
        bare.idleRssMiB += b.idleRssMiB;
        state.SetIterationTime((q.firstFrameMs + b.firstFrameMs) / 1000.0);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["quorin_frame_ms"] = quorin.firstFrameMs / runs;
    state.counters["bare_frame_ms"] = bare.firstFrameMs / runs;
    state.counters["frame_ratio"] = quorin.firstFrameMs / bare.firstFrameMs;
    state.counters["quorin_rss_MiB"] = quorin.idleRssMiB / runs;
    state.counters["bare_rss_MiB"] = bare.idleRssMiB / runs;
    state.counters["rss_ratio"] = quorin.idleRssMiB / bare.idleRssMiB;
}
BENCHMARK(BM_QuorinAgainstBareWindow)->Iterations(benchSize(5, 1))->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
