#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns the signals that ask the process to end (SIGTERM when the desktop
// session ends, SIGINT from Ctrl+C, SIGHUP when its terminal goes) into one
// call on the event loop, so that the process ends through its normal quit.
// The handler only writes the signal's number to a pipe that the event loop
// reads. One object per process; the signals' default actions come back when
// it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

private:
    void _read();

    std::function<void(int)> _onSignal;
    std::unique_ptr<QSocketNotifier> _notifier;
};
