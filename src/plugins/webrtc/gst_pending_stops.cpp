/*
 * Counts each session as open until it closes and as running until its pipeline stops, so the
 * difference is the pipelines still stopping.
 */
#include "gst_pending_stops.h"

void GstPendingStops::opened() {
    std::lock_guard lock(_mutex);
    ++_open;
    ++_running;
}

void GstPendingStops::closing() {
    {
        std::lock_guard lock(_mutex);
        --_open;
    }
    _changed.notify_all();
}

void GstPendingStops::stopped() {
    {
        std::lock_guard lock(_mutex);
        --_running;
    }
    _changed.notify_all();
}

bool GstPendingStops::waitForClosing(std::chrono::milliseconds limit) {
    std::unique_lock lock(_mutex);
    // With two sessions open and one stopping, 3 against 2 keeps waiting.
    return _changed.wait_for(lock, limit, [this] { return _running == _open; });
}

bool GstPendingStops::waitForAll(std::chrono::milliseconds limit) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, limit, [this] { return _running == 0; });
}
