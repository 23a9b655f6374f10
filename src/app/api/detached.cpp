#include "api/detached.h"

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix) {
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(category).noquote() << prefix << error.what();
    } catch (...) {
        qCWarning(category).noquote() << prefix << "unknown error";
    }
}

} // namespace

void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix) {
    // A started QCoro task keeps running after its handle is dropped.
    guarded(std::move(task), category, prefix);
}

// Shared with the running tasks, which may end after the owner's tracker went.
struct DetachedTasks::Count {
    int running = 0;
    std::vector<std::coroutine_handle<>> waiters;

    void ended() {
        if (--running > 0)
            return;
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            waiter.resume();
    }
};

// Waits until no task is running.
struct DetachedTasks::Idle {
    Count &count;

    bool await_ready() const noexcept { return count.running == 0; }
    void await_suspend(std::coroutine_handle<> waiter) { count.waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

namespace {

template <typename Count>
QCoro::Task<> counted(std::shared_ptr<Count> count, QCoro::Task<> task, const QLoggingCategory &category,
                      const char *prefix) {
    co_await guarded(std::move(task), category, prefix);
    count->ended();
}

} // namespace

DetachedTasks::DetachedTasks() : _count(std::make_shared<Count>()) {}

DetachedTasks::~DetachedTasks() = default;

void DetachedTasks::run(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix) {
    ++_count->running;
    counted(_count, std::move(task), category, prefix);
}

QCoro::Task<> DetachedTasks::settle() {
    const std::shared_ptr<Count> count = _count;
    // A task that ends may start others: wait until none is left.
    while (count->running > 0) {
        // A named awaiter: g++ 12 destroys a temporary awaiter twice.
        Idle idle{*count};
        co_await idle;
    }
}

int DetachedTasks::running() const { return _count->running; }
