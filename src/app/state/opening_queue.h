#pragma once

#include "api/json.h"
#include "api/message.h"
#include "crypto/e2ee_service.h"

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>

class QThreadPool;

// What opening one sealed message came to.
struct OpeningOutcome {
    E2EEState state = E2EEState::pending;
    std::optional<Json> content;
    std::optional<qint64> lostBy;  // who replaced the keys, when they are lost
};

// The outcome of an opening that failed: keys that can never come make the
// message lost, a message that is not authentic or malformed fails, anything
// else leaves it pending for a later try. Logged under the state's category.
OpeningOutcome failedOpening(qint64 messageId, const std::exception_ptr &failure);

// Opens sealed messages on worker threads and hands the outcomes back on the
// event loop in the order in which the openings were queued, whatever order
// the workers end in. Every queued opening must be awaited to its end before
// the queue goes.
class OpeningQueue {
public:
    explicit OpeningQueue(QThreadPool &workers);
    ~OpeningQueue();
    OpeningQueue(const OpeningQueue &) = delete;
    OpeningQueue &operator=(const OpeningQueue &) = delete;

    // The message opened with its keys on a worker thread, or `known` when
    // there are no keys to open it with; either comes once every opening
    // queued before it has come.
    QCoro::Task<OpeningOutcome> open(Message message, std::optional<E2EEService::OpeningKeys> keys,
                                     OpeningOutcome known);

private:
    struct Entry;
    struct Turn;

    // Resumes, one after the other, the openings at the front that ended.
    void _handOver();

    // Openings on the workers after which the queue, once empty, hands the
    // memory they freed back to the system.
    static constexpr int releaseAfter = 1000;

    QThreadPool &_workers;
    QObject _context;  // the workers' ends come back on its thread; none after it went
    std::deque<std::shared_ptr<Entry>> _entries;
    bool _handingOver = false;
    int _openedSinceRelease = 0;
};
