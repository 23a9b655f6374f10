#pragma once

#include "api/clock.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

// The task's result when it finishes within the limit, else none. A task that
// runs over is not stopped: it goes on to its end unobserved (its own clean-up
// included), and what it raises then is dropped.
template <typename T>
QCoro::Task<std::optional<T>> withinLimit(Clock &clock, Clock::Duration limit, QCoro::Task<T> task) {
    struct Race {
        std::optional<T> value;
        std::exception_ptr error;
        bool settled = false;
        std::coroutine_handle<> waiter;
        TimerHandle timer;

        void settle() {
            if (settled)
                return;
            settled = true;
            timer.cancel();
            if (auto waiting = std::exchange(waiter, nullptr))
                waiting.resume();
        }
    };
    struct Settled {
        Race &race;
        bool await_ready() const noexcept { return race.settled; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { race.waiter = handle; }
        void await_resume() const noexcept {}
    };

    auto race = std::make_shared<Race>();
    std::weak_ptr<Race> weak = race;
    race->timer = clock.singleShot(limit, [weak] {
        if (const auto alive = weak.lock())
            alive->settle();
    });
    [](QCoro::Task<T> running, std::shared_ptr<Race> into) -> QCoro::Task<> {
        try {
            T value = co_await std::move(running);
            if (!into->settled)
                into->value = std::move(value);
        } catch (...) {
            if (!into->settled)
                into->error = std::current_exception();
        }
        into->settle();
    }(std::move(task), race);

    co_await Settled{*race};
    if (race->error)
        std::rethrow_exception(race->error);
    co_return race->value;
}
