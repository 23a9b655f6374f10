#include "crypto/serial_chain.h"

#include <coroutine>
#include <exception>
#include <utility>

// The end of one step, awaited by the step after it.
struct SerialChain::Link {
    bool ended = false;
    std::coroutine_handle<> next;

    void end() {
        ended = true;
        if (next)
            std::exchange(next, nullptr).resume();
    }
};

// Waits for the end of the step before, if there is one still running.
struct SerialChain::AfterLink {
    std::shared_ptr<Link> link;

    bool await_ready() const noexcept { return !link || link->ended; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { link->next = waiter; }
    void await_resume() const noexcept {}
};

QCoro::Task<> SerialChain::append(Step step) {
    auto previous = std::exchange(_last, std::make_shared<Link>());
    const auto mine = _last;
    // A named awaiter: g++ 12 destroys a temporary awaiter twice.
    AfterLink afterPrevious{std::move(previous)};
    co_await afterPrevious;
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    mine->end();
    if (failure)
        std::rethrow_exception(failure);
}
