#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

// Runs asynchronous steps one at a time, in the order in which they were
// appended, on the event loop.
class SerialChain {
public:
    using Step = std::function<QCoro::Task<>()>;

    // Starts the step once every step appended before it has ended. The
    // returned task ends with the step and carries its failure; a failure never
    // stops the steps after it. The step runs whether or not the task is awaited.
    QCoro::Task<> append(Step step);

private:
    struct Link;
    struct AfterLink;
    std::shared_ptr<Link> _last;
};
