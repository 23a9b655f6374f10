#pragma once

#include "api/json.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class LoopbackService;
class QWebSocket;

// The realtime side of the loopback service. A connection's first frame must
// be {"type": "auth", "token": ...} with a token of the service; anything else
// closes it with the code 4001. An accepted connection gets "ready", then
// "pong" for each "ping", and every event pushed to its user. Other frames
// from clients are logged and handed to the handler of their type.
class RealtimeHub final : public QObject {
    Q_OBJECT
public:
    // A frame a signed-in client sent, with the sender's user id.
    using FrameHandler = std::function<void(qint64 userId, const Json &frame)>;
    struct ReceivedFrame {
        qint64 userId;
        Json frame;
    };

    // Takes the service's realtime connections from now on.
    explicit RealtimeHub(LoopbackService &service);
    ~RealtimeHub() override;

    // Sends {"type": type, "data": data} to every accepted connection of the
    // user, or of everyone.
    void push(qint64 userId, const QString &type, const Json &data = nullptr);
    void pushToAll(const QString &type, const Json &data = nullptr);
    // Breaks the user's connections off without a close handshake.
    void dropConnections(qint64 userId);
    // Closes the user's connections with the close code.
    void closeConnections(qint64 userId, int closeCode);
    // Closes the connections that authenticated with the token with the code
    // 4001 (the token was revoked or replaced).
    void rejectToken(const QString &token);
    // Whether "ping" gets its "pong" (true at the start).
    void setAnswerPongs(bool answer) { _answerPongs = answer; }
    // New connections are broken off at once until the duration has passed.
    void refuseConnectionsFor(std::chrono::milliseconds duration);

    // Frames of this type from clients go to the handler.
    void onFrame(const QString &type, FrameHandler handler);
    // Every frame clients sent after "auth", "ping" excluded, oldest first.
    const std::vector<ReceivedFrame> &received() const { return _received; }

    // Open connections of the user that passed "auth".
    int connectionCount(qint64 userId) const;
    // Open connections, authenticated or not.
    int openConnections() const { return static_cast<int>(_connections.size()); }
    // Connections accepted since the start, refused ones excluded.
    int acceptedTotal() const { return _acceptedTotal; }
    // How the connections that ended were closed, oldest first: the close
    // code the client sent, 1005 for a close frame without a code, 1006 for a
    // connection broken off without a close frame.
    const std::vector<int> &closeCodes() const { return _closeCodes; }

private:
    struct Connection {
        // Set once "auth" passed, with the token it carried.
        std::optional<qint64> userId;
        QString token;
    };

    void _accept(QWebSocket *socket);
    void _onText(QWebSocket *socket, const QString &text);
    void _authenticate(QWebSocket *socket, Connection &connection, const Json &frame);
    void _forEachOf(std::optional<qint64> userId, const std::function<void(QWebSocket *)> &action);

    LoopbackService &_service;
    std::map<QWebSocket *, Connection> _connections;
    std::map<QString, FrameHandler> _handlers;
    std::vector<ReceivedFrame> _received;
    bool _answerPongs = true;
    std::optional<std::chrono::steady_clock::time_point> _refuseUntil;
    int _acceptedTotal = 0;
    std::vector<int> _closeCodes;
};
