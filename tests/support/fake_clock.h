#pragma once

#include "api/clock.h"

#include <QTimeZone>

#include <optional>

#include <map>

// Virtual time for tests: nothing fires until advance() moves time past a
// timer's due point; due timers fire in order of due time, then of arming.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC));

    QDateTime now() const override;
    std::int64_t monotonicMs() const override { return _elapsedMs; }

    // Moves time forward by delay, firing every timer that falls due on the way,
    // each with "now" set to its due time.
    void advance(Duration delay);
    // Fires timers that are due now (a zero delay) without moving time.
    void flush() { advance(Duration::zero()); }
    // Time until the earliest armed timer, or none.
    std::optional<Duration> nextDue() const;
    std::size_t pendingTimers() const { return _schedule.size(); }

protected:
    void arm(std::uint64_t id, Duration delay) override;
    void disarm(std::uint64_t id) override;

private:
    QDateTime _start;
    std::int64_t _elapsedMs = 0;
    std::uint64_t _sequence = 0;
    // (due time, arming sequence) -> timer id
    std::map<std::pair<std::int64_t, std::uint64_t>, std::uint64_t> _schedule;
};
