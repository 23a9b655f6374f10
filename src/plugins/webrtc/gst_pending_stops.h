#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The pipelines that closed sessions are still stopping, each on a thread of
// its own. The engine waits for them before it goes, so that what they hold
// (the encryption contexts of a call that sent media among it) is freed before
// the process ends instead of being cut off halfway.
class GstPendingStops {
public:
    void begin();
    void end();
    // Whether every stop begun has ended within the limit.
    bool waitUntilNone(std::chrono::milliseconds limit);

private:
    std::mutex _mutex;
    std::condition_variable _none;
    int _running = 0;
};
