#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The engine's sessions whose pipelines have not stopped yet: open ones, and
// closed ones whose pipelines are stopping on a thread of their own. Before
// the process ends, they are waited for, so that what the pipelines hold (the
// encryption contexts of a call that sent media among it) is freed instead of
// being cut off halfway.
class GstPendingStops {
public:
    // A session made its pipeline.
    void opened();
    // The session closed: its pipeline begins to stop.
    void closing();
    // The pipeline has stopped.
    void stopped();
    // Whether every closed session's pipeline has stopped within the limit.
    bool waitForClosing(std::chrono::milliseconds limit);
    // Whether every session has closed and its pipeline stopped within the limit.
    bool waitForAll(std::chrono::milliseconds limit);

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    int _open = 0;
    int _running = 0;  // open or stopping
};
