#include "state/opening_queue.h"

#include "crypto/crypto_errors.h"
#include "crypto/pool_work.h"
#include "crypto/e2ee_errors.h"
#include "state/app_state_logging.h"
#include "state/heap_release.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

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

// Runs on a worker thread: touches nothing but its arguments.
OpeningOutcome openedOutcome(const Message &message, const E2EEService::OpeningKeys &keys) {
    try {
        return OpeningOutcome{E2EEState::open, E2EEService::openSealed(message, keys), std::nullopt};
    } catch (...) {
        return failedOpening(message.id, std::current_exception());
    }
}

}  // namespace

struct OpeningQueue::Entry {
    OpeningOutcome outcome;
    bool ended = false;
    std::coroutine_handle<> waiter;
};

// Waits until the entry is at the front and ended; takes it off the queue.
struct OpeningQueue::Turn {
    OpeningQueue &queue;
    std::shared_ptr<Entry> entry;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> waiter) {
        if (entry->ended && queue._entries.front() == entry) {
            queue._entries.pop_front();
            return false;
        }
        entry->waiter = waiter;
        return true;
    }
    void await_resume() const noexcept {}
};

OpeningQueue::OpeningQueue(QThreadPool &workers) : _workers(workers) {}

OpeningQueue::~OpeningQueue() = default;

QCoro::Task<OpeningOutcome> OpeningQueue::open(Message message, std::optional<E2EEService::OpeningKeys> keys,
                                               OpeningOutcome known) {
    auto entry = std::make_shared<Entry>();
    if (keys) {
        // The continuation is attached before the work starts: Qt 6.4 can run
        // it twice when the work ends while it is being attached, and the
        // second run crashes. The future stays out of the entry, which its
        // continuation holds.
        QPromise<OpeningOutcome> promise;
        QFuture<OpeningOutcome> work = promise.future();
        work.then(&_context, [this, entry](OpeningOutcome outcome) {
            entry->outcome = std::move(outcome);
            entry->ended = true;
            _handOver();
        });
        ++_openedSinceRelease;
        runCryptoWork(_workers, [promise = std::move(promise), message, keys = *keys]() mutable {
            promise.start();
            promise.addResult(openedOutcome(message, keys));
            promise.finish();
            return true;
        });
    } else {
        entry->outcome = std::move(known);
        entry->ended = true;
    }
    _entries.push_back(entry);
    // A named awaiter: g++ 12 destroys a temporary awaiter twice.
    Turn turn{*this, entry};
    co_await turn;
    co_return entry->outcome;
}

void OpeningQueue::_handOver() {
    if (_handingOver)
        return;
    _handingOver = true;
    // One after the other, never nested: a long run of ended openings does not grow the stack.
    while (!_entries.empty() && _entries.front()->ended && _entries.front()->waiter) {
        const std::shared_ptr<Entry> entry = _entries.front();
        _entries.pop_front();
        std::exchange(entry->waiter, nullptr).resume();
    }
    _handingOver = false;
    // A burst ended: what its openings allocated on the workers is free again.
    if (_entries.empty() && _openedSinceRelease >= releaseAfter) {
        _openedSinceRelease = 0;
        releaseFreedHeap(_workers);
    }
}
