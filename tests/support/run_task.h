#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace test_detail {

// Awaits the task and records its outcome; the result slot is unused for void tasks.
template <typename T, typename Slot>
QCoro::Task<> capture(QCoro::Task<T> task, Slot &result, std::exception_ptr &error, bool &done, QEventLoop &loop) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace test_detail

// Runs a task to completion on a nested event loop and returns its result;
// rethrows what the task threw. A task still running after the time limit
// fails the test with std::runtime_error instead of hanging the suite.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    using Slot = std::conditional_t<std::is_void_v<T>, std::optional<int>, std::optional<T>>;
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    Slot result;
    QTimer::singleShot(limit, &loop, [&loop] { loop.quit(); });
    auto runner = test_detail::capture(std::move(task), result, error, done, loop);
    if (!done)
        loop.exec();
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs the event loop until the predicate holds or the limit passes; returns the predicate's last answer,
// the one that ended the wait (asking again could run events and see it change). The loop sleeps until
// something happens: a tick every few milliseconds re-checks a predicate that changes without an event (a
// flag set by a worker), and the waiting test takes no processor from the work it waits for.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(limit);
    QTimer tick;
    tick.start(std::chrono::milliseconds(5));
    bool holds = predicate();
    while (!holds && deadline.isActive()) {
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        holds = predicate();
    }
    return holds;
}

// Runs the event loop for a while of real time, asleep between events: answers on their way arrive.
inline void runEventsFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}
