#pragma once

#include <QCoroTask>

#include <cstdint>
#include <optional>

class Clock;

// Marks the time the user spends in a system dialog (file pickers, save and
// share, passkey prompts, camera and microphone access): while one runs and
// for 2 seconds after the last one ended, hiding the window does not count as
// leaving the application.
class ExternalActivity {
public:
    static constexpr std::int64_t graceMs = 2000;

    explicit ExternalActivity(Clock &clock);
    // The process-wide instance, on the system clock.
    static ExternalActivity &instance();

    // Runs the action and counts it; its result and its error pass through unchanged.
    template <typename T>
    QCoro::Task<T> run(QCoro::Task<T> action) {
        begin();
        const Ending ending{this};
        co_return co_await std::move(action);
    }

    bool active() const;

private:
    struct Ending {
        ExternalActivity *activity;
        ~Ending() { activity->end(); }
    };
    void begin() { ++_running; }
    void end();

    Clock &_clock;
    int _running = 0;
    // Monotonic time at which the last action ended.
    std::optional<std::int64_t> _lastEnd;
};
