#pragma once

#include "api/clock.h"
#include "api/message.h"
#include "crypto/e2ee_service.h"

#include <QCoroTask>
#include <QObject>

#include <coroutine>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

// What opening one sealed message came to, read as the message shows it.
struct OpeningOutcome {
    E2EEState state = E2EEState::pending;
    QString text;
    QList<AttachmentRef> attachments;
    std::optional<qint64> lostBy;  // who replaced the keys, when they are lost
};

// The outcome of an opening that failed: keys that can never come make the
// message lost, a message that is not authentic or malformed fails, anything
// else leaves it pending for a later try. Logged under the state's category.
OpeningOutcome failedOpening(qint64 messageId, const std::exception_ptr &failure);

// Opens the message with its keys and reads its content: the text, and the
// sealed attachment records that the message lists in clear. Pure work on
// its arguments, safe on any thread.
OpeningOutcome openedWith(const Message &message, const E2EEService::OpeningKeys &keys);

// One message to open: with its keys on a worker thread, or come to `known`
// when there are none to open it with. `notify` is the owner's own.
struct Opening {
    Message message;
    std::optional<E2EEService::OpeningKeys> keys;
    OpeningOutcome known;
    bool notify = false;
};

// Opens sealed messages on worker threads, many to a task, and hands the
// outcomes back on the event loop in the order in which the openings were
// queued, whatever order the workers end in. The outcomes that ended go to
// `opened` one after the other in slices of the loop: once a slice used its
// budget, the rest follows on a later turn, after the input, painting and
// timers that waited meanwhile; `handedOver` follows each slice. Nothing is
// handed over after the queue went.
class OpeningQueue {
public:
    using Opened = std::function<void(const Opening &, OpeningOutcome)>;

    OpeningQueue(QThreadPool &workers, const Clock &clock, Clock::Duration budget, Opened opened,
                 std::function<void()> handedOver);
    ~OpeningQueue();
    OpeningQueue(const OpeningQueue &) = delete;
    OpeningQueue &operator=(const OpeningQueue &) = delete;

    // Queued behind every opening before it. One that finds no task running
    // starts at once; the openings queued meanwhile start together at the
    // next turn of the loop, in tasks of up to `batchSize`.
    void open(Opening opening);
    // Whether no opening is queued.
    bool idle() const { return _batches.empty(); }
    // Ends once no opening is queued.
    QCoro::Task<> settled();

    // Each task ends with one wake-up of the loop (about 70 µs of its CPU
    // here): a sync of 50,000 messages in tasks of 128 wakes it 400 times.
    static constexpr std::size_t batchSize = 128;

private:
    struct Batch;
    struct Idle;

    void _startFilling();
    void _start(const std::shared_ptr<Batch> &batch);
    // Hands over, in order, the outcomes at the front that ended, within one slice.
    void _handOver();
    void _handOverLater();

    // Openings on the workers after which the queue, once empty, hands the
    // memory they freed back to the system.
    static constexpr int releaseAfter = 1000;

    QThreadPool &_workers;
    const Clock &_clock;
    Clock::Duration _budget;
    Opened _opened;
    std::function<void()> _handedOver;
    QObject _context;  // the workers' ends and later slices come back on its thread; none after it went
    std::deque<std::shared_ptr<Batch>> _batches;  // in the order queued; the last one may still be filling
    int _running = 0;  // tasks started on the workers that did not end yet
    bool _startPosted = false;
    bool _handOverPosted = false;
    bool _handingOver = false;
    int _openedSinceRelease = 0;
    std::vector<std::coroutine_handle<>> _settling;
};
