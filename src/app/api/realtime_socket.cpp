#include "api/realtime_socket.h"

#include <QWebSocket>

#include <stdexcept>
#include <vector>

namespace {

// Realtime events are small JSON frames (a message with its sealed payload, a
// list of key wraps, call signalling); anything larger is refused by the
// socket layer, which then closes the connection (1009).
constexpr quint64 maxIncomingMessage = 1024 * 1024;

class WebSocketConnection final : public RealtimeSocket {
public:
    WebSocketConnection(const QUrl &address, Events events) : _socket(new QWebSocket) {
        QWebSocket *socket = _socket;
        // Each handler holds its own copy of the events, so a handler may
        // destroy this connection while it runs.
        _connections = {
            QObject::connect(socket, &QWebSocket::connected, socket, [opened = events.opened] { opened(); }),
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [text = events.text](const QString &frame) { text(frame); }),
            QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                             [failed = events.failed](QAbstractSocket::SocketError) { failed(); }),
            QObject::connect(socket, &QWebSocket::disconnected, socket,
                             [closed = events.closed, socket] { closed(socket->closeCode()); }),
        };
        socket->setMaxAllowedIncomingMessageSize(maxIncomingMessage);
        socket->setMaxAllowedIncomingFrameSize(maxIncomingMessage);
        socket->open(address);
    }

    ~WebSocketConnection() override {
        for (const auto &connection : _connections)
            QObject::disconnect(connection);
        // Without a close code of our own: QWebSocket's close() always sends
        // one (1000 by default), so the connection is cut instead.
        _socket->abort();
        // This may run inside one of the socket's own signals.
        _socket->deleteLater();
    }

    void sendText(const QString &text) override {
        if (_socket->state() == QAbstractSocket::ConnectedState)
            _socket->sendTextMessage(text);
    }

private:
    QWebSocket *_socket;
    std::vector<QMetaObject::Connection> _connections;
};

} // namespace

std::unique_ptr<RealtimeSocket> openWebSocket(const QUrl &address, RealtimeSocket::Events events) {
    const auto scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QStringLiteral("ws") && scheme != QStringLiteral("wss")))
        throw std::invalid_argument("realtime: not a WebSocket address");
    return std::make_unique<WebSocketConnection>(address, std::move(events));
}
