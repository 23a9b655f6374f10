#pragma once

#include <coroutine>
#include <memory>
#include <vector>

// A one-time signal that coroutines wait for: `co_await *gate` resumes once
// open() was called (at once when it already was). Waiters resume inside
// open(), in the order in which they began to wait.
class ReadyGate {
public:
    bool isOpen() const { return _open; }
    void open();

    struct Awaiter {
        ReadyGate &gate;
        bool await_ready() const noexcept { return gate._open; }
        void await_suspend(std::coroutine_handle<> waiter) { gate._waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    bool _open = false;
    std::vector<std::coroutine_handle<>> _waiters;
};
