#include "api/send_pace.h"

#include "api/api_exception.h"
#include "api/api_logging.h"
#include "api/detached.h"
#include "api/json.h"

#include <algorithm>
#include <coroutine>
#include <deque>
#include <exception>
#include <optional>
#include <set>
#include <utility>

using namespace std::chrono_literals;

namespace {

using Duration = Clock::Duration;

constexpr Duration defaultWait = 4s;
constexpr Duration minWait = 500ms;
constexpr Duration maxWait = 60s;
// The longest the queue waits for earlier sends that are being tried directly.
constexpr Duration orderingGateLimit = 15s;

// The wait a "too_fast" answer asks for, or none for any other failure.
std::optional<Duration> tooFastWait(const ApiException &error) {
    if (error.error != QStringLiteral("too_fast"))
        return std::nullopt;
    return error.retryAfter ? Duration(*error.retryAfter) : defaultWait;
}

// A result that is settled once, by success or failure; later attempts to
// settle it are ignored. One coroutine may await it.
class Outcome {
public:
    bool settled() const { return _result.has_value() || _error; }

    void succeed(Json result) {
        if (settled())
            return;
        _result = std::move(result);
        _wakeWaiter();
    }

    void fail(std::exception_ptr error) {
        if (settled())
            return;
        _error = std::move(error);
        _wakeWaiter();
    }

    auto operator co_await() {
        struct Awaiter {
            Outcome &outcome;
            bool await_ready() const noexcept { return outcome.settled(); }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { outcome._waiter = waiter; }
            Json await_resume() {
                if (outcome._error)
                    std::rethrow_exception(outcome._error);
                return std::move(*outcome._result);
            }
        };
        return Awaiter{*this};
    }

private:
    void _wakeWaiter() {
        if (const auto waiter = std::exchange(_waiter, {}))
            waiter.resume();
    }

    std::optional<Json> _result;
    std::exception_ptr _error;
    std::coroutine_handle<> _waiter;
};

} // namespace

class SendPace::State : public std::enable_shared_from_this<State> {
public:
    State(Duration patience, Clock &clock) : _patience(patience), _clock(clock) {}

    QCoro::Task<Json> run(Send send, WaitHandler onWait);
    void clear();
    // The owner is gone: fail what is queued and let a parked drain loop end now.
    void dispose();

private:
    // One queued send.
    struct Waiting {
        std::uint64_t sequence;
        Send send;
        // Reduced by every wait spent while this entry was at the head.
        Duration patience;
        std::optional<ApiException> lastError;
        Outcome outcome;
    };
    using Entry = std::shared_ptr<Waiting>;

    // Parks the drain loop until the delay passes or, when wokenByAttempts,
    // a direct attempt ends first.
    struct Park {
        State &state;
        Duration delay;
        bool wokenByAttempts;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> loop) {
            state._parked = loop;
            state._parkWokenByAttempts = wokenByAttempts;
            state._parkTimer = state._clock.singleShot(delay, [&state = state] { state._unpark(); });
        }
        void await_resume() const noexcept {}
    };

    QCoro::Task<> _drain(Duration firstWait);
    QCoro::Task<> _passOrderingGate();
    void _enqueue(Entry entry);
    // Takes the entry out of the queue; false when it was no longer there.
    bool _remove(const Waiting &entry);
    // Whether the entry is still queued (clear takes every entry out).
    bool _isQueued(const Waiting &entry) const;
    bool _hasEarlierAttempt(std::uint64_t sequence) const {
        return !_inFlight.empty() && *_inFlight.begin() < sequence;
    }
    void _attemptEnded() {
        if (_parked && _parkWokenByAttempts)
            _unpark();
    }
    void _unpark() {
        _parkTimer.cancel();
        if (const auto loop = std::exchange(_parked, {}))
            loop.resume();
    }

    const Duration _patience;
    Clock &_clock;
    // Ascending by sequence number.
    std::deque<Entry> _queue;
    // Sequence numbers of the sends being tried directly right now.
    std::set<std::uint64_t> _inFlight;
    std::uint64_t _nextSequence = 0;
    std::uint64_t _generation = 0;
    bool _draining = false;
    std::coroutine_handle<> _parked;
    bool _parkWokenByAttempts = false;
    TimerHandle _parkTimer;
};

QCoro::Task<Json> SendPace::State::run(Send send, WaitHandler onWait) {
    const auto self = shared_from_this();
    const auto sequence = _nextSequence++;
    const auto generation = _generation;

    Duration firstWait{0};
    if (!_draining) {
        _inFlight.insert(sequence);
        std::exception_ptr failure;
        std::optional<Duration> wait;
        try {
            auto result = co_await send();
            _inFlight.erase(sequence);
            _attemptEnded();
            co_return result;
        } catch (const ApiException &error) {
            failure = std::current_exception();
            if (generation == _generation)
                wait = tooFastWait(error);
        } catch (...) {
            failure = std::current_exception();
        }
        _inFlight.erase(sequence);
        if (!wait) {
            _attemptEnded();
            std::rethrow_exception(failure);
        }
        firstWait = *wait;
    }

    // Queued before the drain loop hears of the ended attempt, so that it
    // finds this send in its place.
    const auto entry = std::make_shared<Waiting>(Waiting{sequence, std::move(send), _patience, std::nullopt, {}});
    _enqueue(entry);
    if (_draining)
        _attemptEnded();
    else
        runDetached(_drain(firstWait), lcApi(), "send pace:");

    if (onWait)
        onWait(true);
    std::optional<Json> result;
    std::exception_ptr failure;
    try {
        result = co_await entry->outcome;
    } catch (...) {
        failure = std::current_exception();
    }
    if (onWait)
        onWait(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<> SendPace::State::_drain(Duration firstWait) {
    const auto self = shared_from_this();
    _draining = true;
    // Cleared however the loop ends.
    struct DrainingFlag {
        bool &draining;
        ~DrainingFlag() { draining = false; }
    } const drainingFlag{_draining};

    std::optional<Duration> wait = firstWait;
    while (!_queue.empty()) {
        if (wait) {
            const auto head = _queue.front();
            if (head->patience <= Duration::zero()) {
                _remove(*head);
                wait.reset();
                head->outcome.fail(head->lastError
                                       ? std::make_exception_ptr(*head->lastError)
                                       : std::make_exception_ptr(ApiException(429, QStringLiteral("too_fast"), {})));
                continue;
            }
            const auto bounded = std::min(std::clamp(*wait, minWait, maxWait), head->patience);
            head->patience -= bounded;
            wait.reset();
            co_await Park{*this, bounded, false};
        }

        co_await _passOrderingGate();
        if (_queue.empty())
            break;

        const auto head = _queue.front();
        std::exception_ptr failure;
        try {
            auto result = co_await head->send();
            _remove(*head);
            head->outcome.succeed(std::move(result));
            continue;
        } catch (const ApiException &error) {
            const auto retryWait = tooFastWait(error);
            // An earlier send that came back "too_fast" meanwhile may stand
            // in front of it now: it stays queued all the same.
            if (retryWait && _isQueued(*head)) {
                head->lastError = error;
                wait = retryWait;
                continue;
            }
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        _remove(*head);
        head->outcome.fail(failure);
    }
}

QCoro::Task<> SendPace::State::_passOrderingGate() {
    const auto deadline = _clock.monotonicMs() + orderingGateLimit.count();
    while (!_queue.empty() && _hasEarlierAttempt(_queue.front()->sequence)) {
        const Duration left(deadline - _clock.monotonicMs());
        if (left <= Duration::zero()) {
            qCInfo(lcApi) << "send pace: earlier sends still under way, going on without them";
            break;
        }
        co_await Park{*this, left, true};
    }
}

void SendPace::State::_enqueue(Entry entry) {
    const auto place = std::upper_bound(_queue.begin(), _queue.end(), entry->sequence,
                                        [](std::uint64_t sequence, const Entry &queued) { return sequence < queued->sequence; });
    _queue.insert(place, std::move(entry));
}

bool SendPace::State::_isQueued(const Waiting &entry) const {
    return std::any_of(_queue.begin(), _queue.end(), [&entry](const Entry &queued) { return queued.get() == &entry; });
}

bool SendPace::State::_remove(const Waiting &entry) {
    const auto found = std::find_if(_queue.begin(), _queue.end(), [&entry](const Entry &queued) { return queued.get() == &entry; });
    if (found == _queue.end())
        return false;
    _queue.erase(found);
    return true;
}

void SendPace::State::clear() {
    ++_generation;
    const auto taken = std::exchange(_queue, {});
    for (const auto &entry : taken)
        entry->outcome.fail(std::make_exception_ptr(ApiException(401, QStringLiteral("unauthorized"), {})));
}

void SendPace::State::dispose() {
    clear();
    _unpark();
}

SendPace::SendPace(Clock::Duration patience, Clock &clock) : _state(std::make_shared<State>(patience, clock)) {}

SendPace::~SendPace() { _state->dispose(); }

QCoro::Task<Json> SendPace::run(Send send, WaitHandler onWait) {
    return _state->run(std::move(send), std::move(onWait));
}

void SendPace::clear() { _state->clear(); }
