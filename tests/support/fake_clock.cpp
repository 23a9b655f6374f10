/*
 * Keeps timers in a map ordered by due time, which advance() works through from the front up to
 * its target, setting the elapsed time to each due point before firing.
 */
#include "fake_clock.h"

#include <QTimeZone>

FakeClock::FakeClock(QDateTime start) : _start(std::move(start)) {}

QDateTime FakeClock::now() const { return _start.addMSecs(_elapsedMs).toLocalTime(); }

void FakeClock::advance(Duration delay) {
    const std::int64_t target = _elapsedMs + std::max<std::int64_t>(delay.count(), 0);
    while (!_schedule.empty() && _schedule.begin()->first.first <= target) {
        const auto [due, id] = std::pair{_schedule.begin()->first.first, _schedule.begin()->second};
        // Removed before firing, so a timer that arms itself again keeps its new entry: one
        // re-armed every 30 ms fires at 30, 60 and 90 within advance(100).
        _schedule.erase(_schedule.begin());
        _elapsedMs = std::max(_elapsedMs, due);
        fire(id);
    }
    _elapsedMs = target;
}

std::optional<Clock::Duration> FakeClock::nextDue() const {
    if (_schedule.empty())
        return std::nullopt;
    return Duration(std::max<std::int64_t>(_schedule.begin()->first.first - _elapsedMs, 0));
}

void FakeClock::arm(std::uint64_t id, Duration delay) {
    disarm(id);
    _schedule.emplace(std::pair{_elapsedMs + delay.count(), _sequence++}, id);
}

void FakeClock::disarm(std::uint64_t id) {
    std::erase_if(_schedule, [id](const auto &entry) { return entry.second == id; });
}
