/*
 * Carries a signal from its handler to the event loop through a socket pair. The handler writes
 * one byte to one end, the notifier on the other wakes the loop, and the reader passes the number
 * to the callback. The pair is global because a handler receives nothing but the signal's number.
 * Handlers are set only once the pair exists.
 */
#include "platform/termination_signals.h"

#include "platform/platform_logging.h"

#include <QSocketNotifier>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int endSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the signal handler, read on the event loop.
int endSignalPipe[2] = {-1, -1};

void writeSignalNumber(int signal) {
    // write() may change errno, and the interrupted code may be about to test its own.
    const int savedErrno = errno;
    const char number = static_cast<char>(signal);
    // Nothing to do when the pipe is full: a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(endSignalPipe[1], &number, 1);
    errno = savedErrno;
}

void setEndSignalHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int signal)> onSignal)
    : _onSignal(std::move(onSignal)) {
    // Non-blocking, so that the handler cannot stall and the loop in _read() ends once the pair is
    // empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, endSignalPipe) != 0) {
        qCWarning(lcPlatform) << "end signals: no pipe, the signals keep their default action";
        return;
    }
    _notifier = std::make_unique<QSocketNotifier>(endSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(), [this] { _read(); });
    for (const int signal : endSignals)
        setEndSignalHandler(signal, writeSignalNumber);
}

TerminationSignals::~TerminationSignals() {
    if (!_notifier)
        return;
    // The default actions return first, so that no handler writes to a closed descriptor.
    for (const int signal : endSignals)
        setEndSignalHandler(signal, SIG_DFL);
    _notifier.reset();
    ::close(endSignalPipe[0]);
    ::close(endSignalPipe[1]);
    endSignalPipe[0] = endSignalPipe[1] = -1;
}

void TerminationSignals::_read() {
    char number = 0;
    while (::read(endSignalPipe[0], &number, 1) == 1) {
        qCInfo(lcPlatform) << "signal" << int(number) << "received: quitting";
        if (_onSignal)
            _onSignal(number);
    }
}
