#include "gst_pending_stops.h"

void GstPendingStops::begin() {
    std::lock_guard lock(_mutex);
    ++_running;
}

void GstPendingStops::end() {
    {
        std::lock_guard lock(_mutex);
        --_running;
    }
    _none.notify_all();
}

bool GstPendingStops::waitUntilNone(std::chrono::milliseconds limit) {
    std::unique_lock lock(_mutex);
    return _none.wait_for(lock, limit, [this] { return _running == 0; });
}
