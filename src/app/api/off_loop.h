#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

#include <exception>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// The priority of work that the loop waits for (a page to parse before it is
// applied): ahead of the work queued at the normal one (openings of messages).
inline constexpr int awaitedFirst = 1;

// Runs pure work (parsing a large answer, reading records from it) on a thread
// of the pool, so that the event loop only waits for it. The result comes back
// to the awaiting coroutine on its own thread, and so does a failure, raised
// there as the work raised it (not wrapped as the pool would wrap it). Work
// of a higher priority starts before the work queued with a lower one.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> offLoop(Work work, int priority = 0,
                                                QThreadPool &pool = *QThreadPool::globalInstance()) {
    using Result = std::invoke_result_t<Work>;
    static_assert(!std::is_void_v<Result>, "the work answers a value");
    // The value behind a pointer: the future hands out copies of what it
    // holds, and thousands of records are not copied on the loop.
    struct Outcome {
        std::shared_ptr<Result> value;
        std::exception_ptr failure;
    };
    QFuture<Outcome> running = QtConcurrent::task([work = std::move(work)]() mutable {
                                   Outcome outcome;
                                   try {
                                       outcome.value = std::make_shared<Result>(work());
                                   } catch (...) {
                                       outcome.failure = std::current_exception();
                                   }
                                   return outcome;
                               })
                                   .onThreadPool(pool)
                                   .withPriority(priority)
                                   .spawn();
    Outcome outcome = co_await running;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

// Destroys the values on a thread of the pool: freeing the records of a large
// account (hundreds of thousands of messages) would hold the loop for tens of
// milliseconds. Without a pool (the process is ending) they go at once.
template <typename... Values>
void destroyOffLoop(Values... values) {
    auto held = std::make_shared<std::tuple<Values...>>(std::move(values)...);
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->start([held = std::move(held)]() mutable { held.reset(); });
}
