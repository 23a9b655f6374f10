#pragma once

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <type_traits>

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

    // Counts the action, then starts it; its result and its error pass through
    // unchanged. The action is a callable that makes the task (a task starts
    // when it is made), so all it does, a dialog's own event loop included,
    // falls inside the count.
    template <typename Action>
    std::invoke_result_t<Action &> run(Action action) {
        begin();
        const Ending ending{this};
        co_return co_await action();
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
