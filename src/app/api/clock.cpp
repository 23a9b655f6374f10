/*
 * Keeps each timer's callback in a registry under a numeric id and leaves the waiting to a
 * subclass's arm and disarm. Starting a timer stores the entry, arms the id and returns a handle;
 * when the id is due, fire looks the entry up and runs its callback. Handles refer to the registry
 * weakly, so one that outlives its clock has nothing left to cancel. The system clock implements
 * the waiting with one QTimer per id.
 */
#include "api/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <unordered_map>

struct TimerHandle::Registry {
    struct Entry {
        Clock::Callback callback;
        Clock::Duration interval;
        bool repeat = false;
    };

    explicit Registry(Clock *owner) : clock(owner) {}

    Clock *clock;
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, Entry> entries;
};

TimerHandle::TimerHandle(std::weak_ptr<Registry> registry, std::uint64_t id)
    : _registry(std::move(registry)), _id(id) {}

// The source is left with id 0, which matches no entry because ids start at 1.
TimerHandle::TimerHandle(TimerHandle &&other) noexcept
    : _registry(std::move(other._registry)), _id(std::exchange(other._id, 0)) {}

TimerHandle &TimerHandle::operator=(TimerHandle &&other) noexcept {
    if (this != &other) {
        cancel();
        _registry = std::move(other._registry);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

TimerHandle::~TimerHandle() { cancel(); }

bool TimerHandle::active() const {
    const auto registry = _registry.lock();
    return registry && registry->entries.contains(_id);
}

void TimerHandle::cancel() {
    // Only the call that removes the entry disarms the timer, so cancelling twice, or after a
    // single shot has fired, does nothing more.
    if (const auto registry = _registry.lock(); registry && registry->entries.erase(_id) > 0)
        registry->clock->disarm(_id);
    _registry.reset();
    _id = 0;
}

Clock::Clock() : _registry(std::make_shared<TimerHandle::Registry>(this)) {}

Clock::~Clock() = default;

TimerHandle Clock::singleShot(Duration delay, Callback callback) {
    return start(delay, std::move(callback), false);
}

TimerHandle Clock::periodic(Duration interval, Callback callback) {
    return start(interval, std::move(callback), true);
}

TimerHandle Clock::start(Duration delay, Callback callback, bool repeat) {
    const auto id = _registry->nextId++;
    _registry->entries.emplace(id, TimerHandle::Registry::Entry{std::move(callback), delay, repeat});
    // The entry is stored before this, so a timer that comes due at once finds it. A delay of -5
    // ms becomes 0.
    arm(id, std::max(delay, Duration::zero()));
    return TimerHandle(_registry, id);
}

void Clock::fire(std::uint64_t id) {
    const auto found = _registry->entries.find(id);
    if (found == _registry->entries.end())
        return;
    // The callback may cancel its own timer or start others: keep a copy.
    Callback callback = found->second.callback;
    // Armed again before the callback runs, so that the callback can still cancel it. The floor of
    // 1 ms keeps an interval of 0 from firing without pause.
    if (found->second.repeat)
        arm(id, std::max(found->second.interval, Duration(1)));
    else {
        // Removed before the callback runs, so the handle already reads as inactive inside it.
        _registry->entries.erase(found);
        disarm(id);
    }
    callback();
}

void Clock::SleepAwaiter::await_suspend(std::coroutine_handle<> waiter) {
    // The handle sits in the awaiter, inside the suspended coroutine's frame, and is destroyed
    // with it.
    _timer = _clock.singleShot(_delay, [waiter] { waiter.resume(); });
}

Clock &Clock::system() {
    static SystemClock clock;
    return clock;
}

struct SystemClock::Timers {
    QElapsedTimer monotonic;
    std::map<std::uint64_t, std::unique_ptr<QTimer>> running;
};

SystemClock::SystemClock() : _timers(std::make_unique<Timers>()) { _timers->monotonic.start(); }

SystemClock::~SystemClock() = default;

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

QDateTime SystemClock::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

std::int64_t SystemClock::monotonicMs() const { return _timers->monotonic.elapsed(); }

void SystemClock::arm(std::uint64_t id, Duration delay) {
    auto &timer = _timers->running[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // Single-shot for periodic timers too: fire arms them again each time, which restarts this
        // same QTimer.
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id] { fire(id); });
    }
    timer->start(delay);
}

void SystemClock::disarm(std::uint64_t id) {
    // Deleting a QTimer from inside its own timeout is unsafe: hand it to the loop.
    if (auto node = _timers->running.extract(id); !node.empty()) {
        node.mapped()->stop();
        // Ownership passes from the map to the event loop.
        node.mapped().release()->deleteLater();
    }
}
