#pragma once

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

class Clock;

// A running timer of a Clock. Move-only; the timer is cancelled when the
// handle is destroyed, reset or cancelled, so a callback never outlives its owner.
class TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(TimerHandle &&other) noexcept;
    TimerHandle &operator=(TimerHandle &&other) noexcept;
    TimerHandle(const TimerHandle &) = delete;
    TimerHandle &operator=(const TimerHandle &) = delete;
    ~TimerHandle();

    // True while the timer is scheduled (a single-shot timer that fired is no longer active).
    bool active() const;
    void cancel();

private:
    friend class Clock;
    struct Registry;
    TimerHandle(std::weak_ptr<Registry> registry, std::uint64_t id);

    std::weak_ptr<Registry> _registry;
    std::uint64_t _id = 0;
};

// The source of "now" and of every timer of the application's logic.
// Callbacks run on the event loop of the thread that owns the clock.
class Clock {
public:
    using Duration = std::chrono::milliseconds;
    using Callback = std::function<void()>;

    Clock();
    virtual ~Clock();
    Clock(const Clock &) = delete;
    Clock &operator=(const Clock &) = delete;

    // The process-wide clock over Qt's timers and the system time.
    static Clock &system();

    virtual QDateTime now() const = 0;
    // The same instant in UTC. The system clock reads it without the time
    // zone look-up that local time costs (a file status each time), which
    // matters where every merged message asks for it.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    // Milliseconds on a monotonic scale, for measuring durations.
    virtual std::int64_t monotonicMs() const = 0;

    TimerHandle singleShot(Duration delay, Callback callback);
    TimerHandle periodic(Duration interval, Callback callback);

    // co_await clock.sleep(d): resumes after d; destroying the waiting
    // coroutine cancels the timer.
    class SleepAwaiter {
    public:
        SleepAwaiter(Clock &clock, Duration delay) : _clock(clock), _delay(delay) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}

    private:
        Clock &_clock;
        Duration _delay;
        TimerHandle _timer;
    };
    SleepAwaiter sleep(Duration delay) { return SleepAwaiter(*this, delay); }

protected:
    // Implementations arm and disarm the underlying timer of an id; when it
    // is due they call fire(id).
    virtual void arm(std::uint64_t id, Duration delay) = 0;
    virtual void disarm(std::uint64_t id) = 0;
    void fire(std::uint64_t id);

private:
    friend class TimerHandle;
    TimerHandle start(Duration delay, Callback callback, bool repeat);
    std::shared_ptr<TimerHandle::Registry> _registry;
};

// The real clock: QDateTime and QTimer on the current thread's event loop.
// A test build may shift what "now" reads while keeping the real timers.
class SystemClock : public Clock {
public:
    SystemClock();
    ~SystemClock() override;

    QDateTime now() const override;
    // A subclass that changes now() changes this too.
    QDateTime nowUtc() const override;
    std::int64_t monotonicMs() const override;

protected:
    void arm(std::uint64_t id, Duration delay) override;
    void disarm(std::uint64_t id) override;

private:
    struct Timers;
    std::unique_ptr<Timers> _timers;
};
