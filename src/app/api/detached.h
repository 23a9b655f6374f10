#pragma once

#include <QCoroTask>
#include <QLoggingCategory>

#include <memory>

// Starts a task that nobody awaits. Whatever it throws is caught and logged
// under the given category with the prefix, so no exception ever reaches the
// event loop.
void runDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix);

// The unawaited tasks of one owner. Each runs as `runDetached` runs it; the
// owner awaits `settle()` before it goes, so that no task resumes on an owner
// that was destroyed.
class DetachedTasks {
public:
    DetachedTasks();
    ~DetachedTasks();
    DetachedTasks(const DetachedTasks &) = delete;
    DetachedTasks &operator=(const DetachedTasks &) = delete;

    void run(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix);
    // Completes once no task of the owner is running, counting those that
    // start while it waits.
    QCoro::Task<> settle();
    int running() const;

private:
    struct Count;
    struct Idle;
    std::shared_ptr<Count> _count;
};
