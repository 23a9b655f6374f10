#pragma once

#include "api/clock.h"
#include "api/json_fwd.h"
#include "api/realtime_socket.h"
#include "state/data_usage.h"

#include <QString>

#include <functional>
#include <memory>

// The one WebSocket on which the service pushes events to this device and on
// which the device sends its own small frames. It authenticates with the
// bearer token, watches the connection with "ping"/"pong" frames, reconnects
// with a bounded back-off, stops for good when the service rejects the token,
// and hands every event but "pong" to onEvent in arrival order. Every frame
// received, and every frame given to send, counts as message data.
class Realtime {
public:
    // The event type and its "data" (null when absent).
    using EventHandler = std::function<void(const QString &type, const Json &data)>;
    // True when the service said "ready"; false each time the connection
    // failed and a reconnection is due.
    using StatusHandler = std::function<void(bool ready)>;

    // Does not connect by itself. A callback may destroy the channel.
    Realtime(QString address, QString token, EventHandler onEvent, StatusHandler onStatus,
             std::function<void()> onRejected, Clock &clock = Clock::system(),
             DataUsage &usage = DataUsage::instance(), RealtimeSocketFactory openSocket = openWebSocket);
    ~Realtime();
    Realtime(const Realtime &) = delete;
    Realtime &operator=(const Realtime &) = delete;

    // Opens a new connection in place of any current one.
    void connect();
    // Sends one frame (a JSON object) when a connection exists. Never fails:
    // the caller does not learn whether the frame left.
    void send(const Json &frame);
    // The application came back to the foreground: checks the connection now.
    void wake();
    // Ends the channel for good.
    void close();

private:
    void _onOpened(std::uint64_t serial);
    void _onFrame(std::uint64_t serial, const QString &text);
    void _onClosed(std::uint64_t serial, int closeCode);
    void _onFailed(std::uint64_t serial);
    bool _isCurrent(std::uint64_t serial) const { return _socket && serial == _socketSerial; }

    void _sendPing(Clock::Duration pongTimeout);
    void _teardown();
    void _scheduleRetry();

    QString _address;
    QString _token;
    EventHandler _onEvent;
    StatusHandler _onStatus;
    std::function<void()> _onRejected;
    Clock &_clock;
    DataUsage &_usage;
    RealtimeSocketFactory _openSocket;

    std::unique_ptr<RealtimeSocket> _socket;
    // Tells the current socket's events from those of sockets torn down before.
    std::uint64_t _socketSerial = 0;
    TimerHandle _pingTimer;
    TimerHandle _pongTimer;
    TimerHandle _retryTimer;
    bool _closed = false;
    bool _ready = false;
    int _attempts = 0;
    // Expires with the channel, so code after a callback can tell whether the
    // callback destroyed it.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
