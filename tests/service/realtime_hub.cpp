/*
 * Takes over the service's WebSocket connections, signs each in by its first frame and then
 * carries events out and client frames in. A connection is entered in one map when it is accepted
 * and leaves it on the socket's disconnected signal; until its user id is set, pushes and closings
 * by user pass it over. Frames of signed-in clients go to a log and then to the handler of their
 * type. The counters and close codes outlast the connections, so tests can examine them
 * afterwards.
 */
#include "realtime_hub.h"

#include "loopback_service.h"

#include <QWebSocket>

namespace {

// Lies in the range that WebSocket leaves to applications, so Qt's CloseCode has no name for it
// and the callers cast.
constexpr int rejectedCloseCode = 4001;

QString frameText(const QString &type, const Json &data) {
    Json frame = Json::object();
    frame["type"] = toStdString(type);
    frame["data"] = data;
    return QString::fromStdString(frame.dump());
}

} // namespace

// The handler holds this hub, so the service must not hand over a socket once the hub is gone.
RealtimeHub::RealtimeHub(LoopbackService &service) : _service(service) {
    _service.setRealtimeHandler([this](QWebSocket *socket) { _accept(socket); });
}

RealtimeHub::~RealtimeHub() = default;

void RealtimeHub::_accept(QWebSocket *socket) {
    // Turned away before anything is counted or connected, so a refused socket appears neither in
    // acceptedTotal nor in closeCodes.
    if (_refuseUntil && std::chrono::steady_clock::now() < *_refuseUntil) {
        socket->abort();
        return;
    }
    ++_acceptedTotal;
    _connections.emplace(socket, Connection{});
    // The service deletes the socket once it disconnects.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // The close code is taken here because the socket does not outlive its disconnection for
        // long. Ending a connection through abort or close relies on this slot to remove the
        // entry.
        _closeCodes.push_back(socket->closeCode());
        _connections.erase(socket);
    });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { _onText(socket, text); });
}

void RealtimeHub::_onText(QWebSocket *socket, const QString &text) {
    const auto found = _connections.find(socket);
    if (found == _connections.end())
        return;
    auto &connection = found->second;
    // Parsing without exceptions: broken text gives a value that is no object. As a first frame it
    // is rejected, later it is ignored.
    const auto frame = Json::parse(text.toStdString(), nullptr, false);
    if (!connection.userId) {
        _authenticate(socket, connection, frame);
        return;
    }
    // value() throws on anything but an object, hence the test before it.
    const auto type = frame.is_object() ? frame.value("type", Json()) : Json();
    if (!type.is_string())
        return;
    // Handled before the log, so a ping is not recorded even while pongs are switched off.
    if (type == "ping") {
        if (_answerPongs)
            socket->sendTextMessage(QStringLiteral(R"({"type":"pong"})"));
        return;
    }
    const auto userId = *connection.userId;
    // Logged before the handler runs, so the handler already finds the frame in received(). The
    // user id was copied beforehand, as a handler may end the connection.
    _received.push_back(ReceivedFrame{userId, frame});
    if (const auto handler = _handlers.find(toQString(type.get<std::string>())); handler != _handlers.end())
        handler->second(userId, frame);
}

void RealtimeHub::_authenticate(QWebSocket *socket, Connection &connection, const Json &frame) {
    // The order matters: the token is looked at only once the frame is known to be an object that
    // contains one.
    const bool isAuth = frame.is_object() && frame.value("type", Json()) == "auth" && frame.contains("token") &&
                        frame["token"].is_string();
    const auto userId = isAuth ? _service.userIdForToken(toQString(frame["token"].get<std::string>())) : std::nullopt;
    if (!userId) {
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(rejectedCloseCode), QStringLiteral("unauthorized"));
        return;
    }
    // Set before "ready" goes out, so a client that has seen "ready" is sure to get later pushes.
    // The token is kept for rejectToken.
    connection.userId = userId;
    connection.token = toQString(frame["token"].get<std::string>());
    Json data = Json::object();
    data["user_id"] = *userId;
    socket->sendTextMessage(frameText(QStringLiteral("ready"), data));
}

// Without a user id the action runs for every signed-in connection; those still waiting for "auth"
// are left out either way.
void RealtimeHub::_forEachOf(std::optional<qint64> userId, const std::function<void(QWebSocket *)> &action) {
    // Collected first: the action may end a connection.
    std::vector<QWebSocket *> sockets;
    for (const auto &[socket, connection] : _connections)
        if (connection.userId && (!userId || connection.userId == userId))
            sockets.push_back(socket);
    for (auto *socket : sockets)
        action(socket);
}

void RealtimeHub::push(qint64 userId, const QString &type, const Json &data) {
    const auto text = frameText(type, data);
    _forEachOf(userId, [&text](QWebSocket *socket) { socket->sendTextMessage(text); });
}

void RealtimeHub::pushToAll(const QString &type, const Json &data) {
    const auto text = frameText(type, data);
    _forEachOf(std::nullopt, [&text](QWebSocket *socket) { socket->sendTextMessage(text); });
}

void RealtimeHub::dropConnections(qint64 userId) {
    _forEachOf(userId, [](QWebSocket *socket) { socket->abort(); });
}

void RealtimeHub::closeConnections(qint64 userId, int closeCode) {
    _forEachOf(userId, [closeCode](QWebSocket *socket) {
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(closeCode));
    });
}

// Selects by token and not by user: someone signed in with two tokens loses only the connections
// of this one. The sockets are collected first for the same reason as in _forEachOf.
void RealtimeHub::rejectToken(const QString &token) {
    std::vector<QWebSocket *> sockets;
    for (const auto &[socket, connection] : _connections)
        if (connection.userId && connection.token == token)
            sockets.push_back(socket);
    for (auto *socket : sockets)
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(rejectedCloseCode), QStringLiteral("unauthorized"));
}

void RealtimeHub::refuseConnectionsFor(std::chrono::milliseconds duration) {
    // A later call replaces the deadline, even with an earlier one, so a duration of zero ends the
    // refusal. The steady clock keeps it independent of changes to the system time.
    _refuseUntil = std::chrono::steady_clock::now() + duration;
}

// One handler per type: registering again replaces the former. A handler for "ping" would not be
// called, since pings are answered earlier.
void RealtimeHub::onFrame(const QString &type, FrameHandler handler) { _handlers[type] = std::move(handler); }

int RealtimeHub::connectionCount(qint64 userId) const {
    // An unset user id equals no number, so connections that have not signed in are not counted.
    return static_cast<int>(std::count_if(_connections.begin(), _connections.end(),
                                          [userId](const auto &entry) { return entry.second.userId == userId; }));
}
