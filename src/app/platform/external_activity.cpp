/*
 * Counts running external actions and keeps the time of the latest end for the grace period.
 */
#include "platform/external_activity.h"

#include "api/clock.h"

ExternalActivity::ExternalActivity(Clock &clock) : _clock(clock) {}

ExternalActivity &ExternalActivity::instance() {
    static ExternalActivity activity(Clock::system());
    return activity;
}

void ExternalActivity::end() {
    --_running;
    _lastEnd = _clock.monotonicMs();
}

bool ExternalActivity::active() const {
    if (_running > 0)
        return true;
    // After an end at 5000, 6999 is still active, 7000 is not.
    return _lastEnd && _clock.monotonicMs() - *_lastEnd < graceMs;
}
