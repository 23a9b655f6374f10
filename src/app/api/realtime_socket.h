#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// One WebSocket connection as the realtime channel sees it: text frames in and
// out, and the ways it can end. Destroying it closes the connection (without a
// close code of its own) and silences its events at once.
class RealtimeSocket {
public:
    // What the connection reports; none of these is called from within the
    // factory that opens the socket.
    struct Events {
        // The connection is established.
        std::function<void()> opened;
        // A text frame arrived.
        std::function<void(const QString &text)> text;
        // Establishing the connection failed, or the open connection broke.
        std::function<void()> failed;
        // The connection ended, with the close code the peer sent (or the
        // one the socket layer reports for an abnormal end).
        std::function<void(int closeCode)> closed;
    };

    RealtimeSocket() = default;
    RealtimeSocket(const RealtimeSocket &) = delete;
    RealtimeSocket &operator=(const RealtimeSocket &) = delete;
    virtual ~RealtimeSocket() = default;

    // Sends one text frame; does nothing when the connection is not open.
    virtual void sendText(const QString &text) = 0;
};

// Opens a connection to the address; throws std::invalid_argument when the
// address is not a valid ws or wss URL.
using RealtimeSocketFactory = std::function<std::unique_ptr<RealtimeSocket>(const QUrl &, RealtimeSocket::Events)>;

// The real connection, over QWebSocket.
std::unique_ptr<RealtimeSocket> openWebSocket(const QUrl &address, RealtimeSocket::Events events);
