#pragma once

#include <coroutine>
#include <memory>
#include <vector>

// Lets message posts make their first attempt one at a time, in the order in
// which they were started. A post that is answered "too_fast" releases its
// turn once the send pacer queued it, so every later post finds the pacer
// holding posts back and queues behind it instead of overtaking it on
// another connection.
class SendTurns {
    struct Gate {
        bool open = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    // A place in the line. Releasing it (or dropping every copy of it) lets
    // the next one go; a second release does nothing.
    class Turn {
    public:
        Turn() = default;
        explicit Turn(std::shared_ptr<Gate> gate) : _gate(std::move(gate)) {}
        Turn(Turn &&) noexcept = default;
        Turn &operator=(Turn &&other) noexcept;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        ~Turn() { release(); }
        void release();

    private:
        std::shared_ptr<Gate> _gate;
    };

    // co_await the result: resumes once every earlier turn was released.
    class Waiter {
    public:
        explicit Waiter(std::shared_ptr<Gate> before) : _before(std::move(before)) {}
        bool await_ready() const noexcept { return !_before || _before->open; }
        void await_suspend(std::coroutine_handle<> waiter) { _before->waiters.push_back(waiter); }
        void await_resume() const noexcept {}

    private:
        std::shared_ptr<Gate> _before;
    };

    // Takes the next place, and the waiter for the places before it.
    std::pair<Turn, Waiter> take();

private:
    std::shared_ptr<Gate> _last;
};
