#pragma once

#include "api/clock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <cstdint>

// Long work on the event loop (a sync page of thousands of records, a scan
// of every message held) goes in slices: once a slice has used its budget,
// `co_await slice.next()` resumes the work on a later turn of the loop, after
// the input, painting and timers that waited meanwhile, with a new budget.
// The caller checks after each `next()` that what it works on still exists.
class LoopSlice {
public:
    LoopSlice(const Clock &clock, Clock::Duration budget)
        : _clock(clock), _budget(budget.count()), _startMs(clock.monotonicMs()) {}

    bool spent() const { return _clock.monotonicMs() - _startMs >= _budget; }

    class Awaiter {
    public:
        Awaiter(LoopSlice &slice, bool always) : _slice(slice), _always(always) {}
        bool await_ready() const { return !_always && !_slice.spent(); }
        void await_suspend(std::coroutine_handle<> waiter) const {
            LoopSlice *slice = &_slice;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [slice, waiter] {
                    slice->_startMs = slice->_clock.monotonicMs();
                    waiter.resume();
                },
                Qt::QueuedConnection);
        }
        void await_resume() const {}

    private:
        LoopSlice &_slice;
        bool _always;
    };
    // Goes on at once while the budget lasts, else on a later turn of the loop.
    Awaiter next() { return Awaiter(*this, false); }
    // Goes on at a later turn of the loop with a new budget: for work that
    // starts while the loop already did much in this turn.
    Awaiter nextTurn() { return Awaiter(*this, true); }

private:
    const Clock &_clock;
    std::int64_t _budget;
    std::int64_t _startMs;
};
