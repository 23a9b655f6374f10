#include "state/opening_queue.h"

#include "api/json.h"
#include "api/json_read.h"
#include "crypto/crypto_errors.h"
#include "crypto/e2ee_errors.h"
#include "crypto/pool_work.h"
#include "state/app_state_logging.h"
#include "state/heap_policy.h"
#include "state/loop_slice.h"

#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <utility>

OpeningOutcome failedOpening(qint64 messageId, const std::exception_ptr &failure) {
    OpeningOutcome outcome;
    try {
        std::rethrow_exception(failure);
    } catch (const KeysReplacedException &error) {
        outcome.state = E2EEState::lost;
        outcome.lostBy = error.userId;
    } catch (const CryptoFormatException &error) {
        outcome.state = E2EEState::failed;
        qCWarning(lcState) << "message " << messageId << " illisible : " << error.what();
    } catch (const CryptoAuthenticationException &error) {
        outcome.state = E2EEState::failed;
        qCWarning(lcState) << "message " << messageId << " illisible : " << error.what();
    } catch (const std::exception &error) {
        qCInfo(lcState) << "message " << messageId << " : ouverture remise à plus tard : " << error.what();
    }
    return outcome;
}

namespace {

// The sealed attachment records that the message lists in clear: the service
// checked those ids against the conversation, a sealed record of any other id
// (another conversation's file) is dropped, and so is a thumbnail other than
// the one listed with its attachment.
QList<AttachmentRef> listedAttachments(const Message &message, const Json &sealed) {
    QList<AttachmentRef> kept;
    for (const Json &element : sealed) {
        AttachmentRef record = AttachmentRef::fromJson(element);
        const auto listed = std::find_if(message.attachments.cbegin(), message.attachments.cend(),
                                         [&record](const AttachmentRef &clear) { return clear.id == record.id; });
        if (listed == message.attachments.cend())
            continue;
        if (record.thumbnailId != listed->thumbnailId) {
            record.thumbnailId = 0;
            record.thumbnailKey.reset();
        }
        kept.append(std::move(record));
    }
    return kept;
}

}  // namespace

OpeningOutcome openedWith(const Message &message, const E2EEService::OpeningKeys &keys) {
    try {
        const Json content = E2EEService::openSealed(message, keys);
        OpeningOutcome outcome;
        outcome.state = E2EEState::open;
        if (const Json *value = member(content, "text"); value && value->is_string())
            outcome.text = toQString(value->get<std::string>());
        if (const Json *list = member(content, "attachments"); list && list->is_array())
            outcome.attachments = listedAttachments(message, *list);
        return outcome;
    } catch (...) {
        return failedOpening(message.id, std::current_exception());
    }
}

// Openings queued together; the workers write the outcomes of those with
// keys, the loop reads them once the batch ended.
struct OpeningQueue::Batch {
    std::vector<Opening> openings;
    std::vector<OpeningOutcome> outcomes;
    bool started = false;
    bool ended = false;
    std::size_t handedOver = 0;
};

OpeningQueue::OpeningQueue(QThreadPool &workers, const Clock &clock, Clock::Duration budget, Opened opened,
                           std::function<void()> handedOver)
    : _workers(workers), _clock(clock), _budget(budget), _opened(std::move(opened)),
      _handedOver(std::move(handedOver)) {}

OpeningQueue::~OpeningQueue() = default;

void OpeningQueue::open(Opening opening) {
    if (_batches.empty() || _batches.back()->started) {
        _batches.push_back(std::make_shared<Batch>());
        _batches.back()->openings.reserve(batchSize);
    }
    const std::shared_ptr<Batch> &filling = _batches.back();
    filling->openings.push_back(std::move(opening));
    if (_running == 0 || filling->openings.size() >= batchSize) {
        _start(filling);
        return;
    }
    if (!std::exchange(_startPosted, true))
        QMetaObject::invokeMethod(&_context, [this] { _startFilling(); }, Qt::QueuedConnection);
}

void OpeningQueue::_startFilling() {
    _startPosted = false;
    if (!_batches.empty() && !_batches.back()->started)
        _start(_batches.back());
}

void OpeningQueue::_start(const std::shared_ptr<Batch> &batch) {
    batch->started = true;
    batch->outcomes.resize(batch->openings.size());
    std::size_t withKeys = 0;
    for (std::size_t i = 0; i < batch->openings.size(); ++i) {
        if (batch->openings[i].keys)
            ++withKeys;
        else
            batch->outcomes[i] = std::move(batch->openings[i].known);
    }
    if (withKeys == 0) {
        batch->ended = true;
        _handOverLater();
        return;
    }
    _openedSinceRelease += int(withKeys);
    ++_running;
    // The continuation is attached before the work starts: Qt 6.4 can run it
    // twice when the work ends while it is being attached, and the second run
    // crashes. The worker writes into the batch, which both hold.
    QPromise<void> promise;
    QFuture<void> work = promise.future();
    work.then(&_context, [this, batch] {
        --_running;
        batch->ended = true;
        _handOver();
    });
    runCryptoWork(_workers, [promise = std::move(promise), batch]() mutable {
        promise.start();
        for (std::size_t i = 0; i < batch->openings.size(); ++i)
            if (const Opening &opening = batch->openings[i]; opening.keys)
                batch->outcomes[i] = openedWith(opening.message, *opening.keys);
        promise.finish();
        return true;
    });
}

void OpeningQueue::_handOver() {
    if (_handingOver)
        return;
    _handingOver = true;
    LoopSlice slice(_clock, _budget);
    bool handedAny = false;
    while (!_batches.empty() && _batches.front()->ended) {
        const std::shared_ptr<Batch> batch = _batches.front();
        const std::size_t at = batch->handedOver++;
        if (batch->handedOver == batch->openings.size())
            _batches.pop_front();
        handedAny = true;
        _opened(batch->openings[at], std::move(batch->outcomes[at]));
        if (slice.spent()) {
            _handOverLater();
            break;
        }
    }
    _handingOver = false;
    if (handedAny)
        _handedOver();
    if (!_batches.empty())
        return;
    // A burst ended: what its openings allocated on the workers is free again.
    if (_openedSinceRelease >= releaseAfter) {
        _openedSinceRelease = 0;
        releaseFreedHeap(_workers);
    }
    // Last: what waited for the queue to settle may end its owner.
    for (const std::coroutine_handle<> waiter : std::exchange(_settling, {}))
        waiter.resume();
}

void OpeningQueue::_handOverLater() {
    if (std::exchange(_handOverPosted, true))
        return;
    QMetaObject::invokeMethod(
        &_context,
        [this] {
            _handOverPosted = false;
            _handOver();
        },
        Qt::QueuedConnection);
}

// Waits until no opening is queued.
struct OpeningQueue::Idle {
    OpeningQueue &queue;

    bool await_ready() const noexcept { return queue.idle(); }
    void await_suspend(std::coroutine_handle<> waiter) { queue._settling.push_back(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<> OpeningQueue::settled() {
    // A named awaiter: g++ 12 destroys a temporary awaiter twice.
    Idle idle{*this};
    co_await idle;
}
