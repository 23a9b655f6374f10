/*
 * Keeps a token-authenticated socket open to the service and passes its frames to the owner.
 * connect() opens a socket, _onOpened sends the token, and the service's "ready" frame marks the
 * channel usable and starts the pings. A failure, or a close without rejection, goes through
 * _scheduleRetry, which waits longer after each attempt; a missing pong reconnects at once. A
 * rejected token or close() ends the channel for good. Owner callbacks may destroy the object, so
 * members are touched after one only once _alive has been checked.
 */
#include "api/realtime.h"

#include "api/api_logging.h"
#include "state/data_usage.h"
#include "api/json.h"

#include <algorithm>
#include <exception>

using namespace std::chrono_literals;

namespace {

// The owner's callbacks run inside the socket's signals: nothing they throw
// may reach the event loop. The callback may destroy the channel.
template <typename Callback, typename... Args>
void notifyOwner(const Callback &callback, const char *what, Args &&...args) {
    if (!callback)
        return;
    try {
        callback(std::forward<Args>(args)...);
    } catch (const std::exception &error) {
        qCWarning(lcApi).noquote() << "realtime:" << what << "failed:" << error.what();
    }
}

constexpr int rejectedCloseCode = 4001;
// With a ping every 25 s and 10 s for the answer, a dead connection is noticed after about 35 s at
// the latest.
constexpr Clock::Duration pingInterval = 25s;
constexpr Clock::Duration pongDeadline = 10s;
constexpr Clock::Duration pongDeadlineAfterWake = 3s;
constexpr int maxBackoffExponent = 5;
constexpr Clock::Duration maxRetryDelay = 30s;

} // namespace

Realtime::Realtime(QString address, QString token, EventHandler onEvent, StatusHandler onStatus,
                   std::function<void()> onRejected, Clock &clock, DataUsage &usage, RealtimeSocketFactory openSocket)
    : _address(std::move(address)), _token(std::move(token)), _onEvent(std::move(onEvent)),
      _onStatus(std::move(onStatus)), _onRejected(std::move(onRejected)), _clock(clock), _usage(usage),
      _openSocket(std::move(openSocket)) {}

Realtime::~Realtime() = default;

void Realtime::connect() {
    if (_closed)
        return;
    // A pending retry is dropped, since this call does its work and a later firing would tear down
    // the new socket.
    _retryTimer.cancel();
    _teardown();

    // Each callback carries the serial of its own socket, so that a late event from a replaced one
    // can be told apart and ignored.
    const auto serial = ++_socketSerial;
    RealtimeSocket::Events events{
        .opened = [this, serial] { _onOpened(serial); },
        .text = [this, serial](const QString &text) { _onFrame(serial, text); },
        .failed = [this, serial] { _onFailed(serial); },
        .closed = [this, serial](int closeCode) { _onClosed(serial, closeCode); },
    };
    try {
        _socket = _openSocket(QUrl(_address, QUrl::StrictMode), std::move(events));
    } catch (const std::exception &error) {
        qCWarning(lcApi).noquote() << "realtime: cannot open the connection:" << error.what();
        // A factory that throws is handled like a connection that failed, with the same growing
        // delay.
        _scheduleRetry();
    }
}

void Realtime::_onOpened(std::uint64_t serial) {
    if (!_isCurrent(serial))
        return;
    // Goes straight to the socket: the token frame is not counted as data usage.
    Json auth = Json::object();
    auth["type"] = "auth";
    auth["token"] = toStdString(_token);
    _socket->sendText(QString::fromStdString(auth.dump()));
}

void Realtime::_onFrame(std::uint64_t serial, const QString &text) {
    if (!_isCurrent(serial))
        return;
    _usage.add(DataKind::messages, {.received = text.size()});

    // Parsing without exceptions yields a discarded value for malformed text, which is no object
    // and is dropped below.
    const auto frame = Json::parse(text.toStdString(), nullptr, false);
    if (!frame.is_object())
        return;
    const auto typeField = frame.find("type");
    if (typeField == frame.end() || !typeField->is_string())
        return;
    const auto type = toQString(typeField->get<std::string>());

    if (type == QStringLiteral("pong")) {
        _pongTimer.cancel();
        return;
    }
    if (type == QStringLiteral("ready")) {
        // The delay starts over only here, not when the socket opens: a service that accepts
        // connections but drops them before "ready" still meets growing pauses.
        _attempts = 0;
        _ready = true;
        _pingTimer = _clock.periodic(pingInterval, [this] { _sendPing(pongDeadline); });
        // The status handler may destroy this object; the weak pointer is a local and can still
        // tell afterwards.
        const std::weak_ptr<bool> alive = _alive;
        notifyOwner(_onStatus, "status handler", true);
        if (alive.expired())
            return;
    }
    const auto data = frame.find("data");
    // "ready" reaches the event handler too, after the status handler. A frame without data passes
    // a null value.
    notifyOwner(_onEvent, "event handler", type, data == frame.end() ? Json() : *data);
}

void Realtime::_onClosed(std::uint64_t serial, int closeCode) {
    if (!_isCurrent(serial))
        return;
    if (closeCode != rejectedCloseCode) {
        _scheduleRetry();
        return;
    }
    qCWarning(lcApi) << "realtime: the service rejected the token";
    // Closing first rules out a retry with the refused token. The owner is told last, as it may
    // destroy the channel.
    close();
    notifyOwner(_onRejected, "rejection handler");
}

void Realtime::_onFailed(std::uint64_t serial) {
    if (_isCurrent(serial))
        _scheduleRetry();
}

void Realtime::_sendPing(Clock::Duration timeout) {
    Json ping = Json::object();
    ping["type"] = "ping";
    send(ping);
    // The deadline of the first unanswered ping stands.
    if (_pongTimer.active())
        return;
    // A ping sent at 25 s sets the deadline to 35 s; a wake() at 30 s pings again but leaves it
    // there. When it passes, the reconnection skips the back-off delay.
    _pongTimer = _clock.singleShot(timeout, [this] {
        qCInfo(lcApi) << "realtime: no pong in time, reconnecting";
        _attempts = 0;
        connect();
    });
}

// Leaves the retry timer alone: connect() and close() cancel it themselves, and _scheduleRetry
// needs to know whether it runs.
void Realtime::_teardown() {
    _ready = false;
    _pingTimer.cancel();
    _pongTimer.cancel();
    // Forget the socket before it closes, so nothing it reports on the way out is heard.
    std::unique_ptr<RealtimeSocket> forgotten = std::move(_socket);
}

void Realtime::_scheduleRetry() {
    _teardown();
    const std::weak_ptr<bool> alive = _alive;
    notifyOwner(_onStatus, "status handler", false);
    // The handler may have destroyed or closed the channel, or a retry may already be waiting; a
    // waiting one keeps its delay.
    if (alive.expired() || _closed || _retryTimer.active())
        return;
    // Successive delays are 1, 2, 4, 8 and 16 s, then 30 s, as 32 is cut to the maximum. Capping
    // the exponent also keeps the shift in range however many attempts fail.
    const auto delay = std::min<Clock::Duration>(std::chrono::seconds(1LL << std::min(_attempts, maxBackoffExponent)),
                                                 maxRetryDelay);
    ++_attempts;
    _retryTimer = _clock.singleShot(delay, [this] { connect(); });
}

void Realtime::send(const Json &frame) {
    try {
        const auto text = QString::fromStdString(frame.dump());
        // Without a socket the frame is dropped, not queued for the next connection.
        if (_socket)
            _socket->sendText(text);
        _usage.add(DataKind::messages, {.sent = text.size()});
    } catch (const std::exception &error) {
        qCWarning(lcApi).noquote() << "realtime: frame not sent:" << error.what();
    }
}

void Realtime::wake() {
    if (_closed)
        return;
    // A ready connection may have died unnoticed, so it is tested with the short deadline.
    // Otherwise a new attempt starts at once, replacing one under way or a pending delay.
    if (_ready) {
        _sendPing(pongDeadlineAfterWake);
        return;
    }
    _attempts = 0;
    connect();
}

void Realtime::close() {
    // Nothing here clears the flag again, so later calls of connect() and wake() return at once.
    // The status handler is not called.
    _closed = true;
    _retryTimer.cancel();
    _teardown();
}
