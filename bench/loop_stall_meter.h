#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

// The CPU time the calling thread has used, in nanoseconds.
inline qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest gap between two ticks of a 5 ms timer while work runs on the
// event loop: how long the window could not repaint or answer input.
class LoopStallMeter {
public:
    LoopStallMeter() {
        _ticks.setTimerType(Qt::PreciseTimer);
        _ticks.setInterval(5);
        QObject::connect(&_ticks, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        _longestNs = 0;
        _longestBusyNs = 0;
        _clock.start();
        _lastNs = 0;
        _lastBusyNs = threadCpuNs();
        _ticks.start();
    }
    // The longest stall in milliseconds, the gap from the last tick to the end included.
    double stop() {
        tick();
        _ticks.stop();
        return static_cast<double>(_longestNs) / 1e6;
    }
    // The most CPU time the loop's thread spent within one gap, in milliseconds:
    // the stall its own work made, without the time a loaded machine gave its
    // core to other threads.
    double longestBusyMs() const { return static_cast<double>(_longestBusyNs) / 1e6; }

private:
    void tick() {
        const qint64 nowNs = _clock.nsecsElapsed();
        _longestNs = std::max(_longestNs, nowNs - _lastNs);
        _lastNs = nowNs;
        const qint64 busyNs = threadCpuNs();
        _longestBusyNs = std::max(_longestBusyNs, busyNs - _lastBusyNs);
        _lastBusyNs = busyNs;
    }

    QTimer _ticks;
    QElapsedTimer _clock;
    qint64 _lastNs = 0;
    qint64 _longestNs = 0;
    qint64 _lastBusyNs = 0;
    qint64 _longestBusyNs = 0;
};

// The longest stall of each run: its median (steadier on a busy machine) and its maximum.
// `prefix` names a phase other than the one measured first ("after_ready_").
inline void reportStalls(benchmark::State &state, std::vector<double> stalls, const std::string &prefix = {}) {
    if (stalls.empty())
        return;
    std::sort(stalls.begin(), stalls.end());
    state.counters[prefix + "stall_median_ms"] = stalls[stalls.size() / 2];
    state.counters[prefix + "stall_max_ms"] = stalls.back();
}
