/*
 * Answers HTTP requests on the loopback interface with the content of registered sources, using
 * coroutines on the Qt event loop. publish starts the listener on first use and puts the source in
 * a table under a random token. Each connection then runs its own _handle, which reads the request
 * head, finds the source by the token in the path and writes the wanted bytes. Waits on a socket
 * go through SocketSignal, which turns a signal or a time-out into a resumption. withdraw takes
 * the source out of the table and closes it, and a running transfer stops before its next piece.
 */
#include "platform/loopback_media_server.h"

#include "platform/platform_logging.h"
#include "platform/private_files.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Tested before each read while the blank line that ends the head is still missing, so the buffer
// can pass the limit by one read before the client is dropped.
constexpr qsizetype headLimit = 16 * 1024;

struct Request {
    QByteArray method;
    QString path;
    std::optional<QByteArray> range;
};

// Half-open: end is one past the last byte to send, whereas HTTP writes the last position
// inclusively. partial selects the 206 answer.
struct ByteRange {
    qint64 start = 0;
    qint64 end = 0;
    bool partial = false;
};

// A position of a range header; one beyond what a 64-bit count holds reads
// as the largest count, which lies past the end of any content.
qint64 parseCount(const QString &digits) {
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : std::numeric_limits<qint64>::max();
}

// The bytes to send for a range header; none when the range cannot be met.
// A header that is not one range in bytes is ignored (the whole content, 200).
std::optional<ByteRange> rangeOf(const std::optional<QByteArray> &header, qint64 size) {
    // Without a usable header the whole content is sent, and an empty content passes as 0 to 0
    // because the final check applies to partial ranges alone.
    ByteRange range{0, size, false};
    if (!header)
        return range;
    static const QRegularExpression single(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const auto match = single.match(QString::fromLatin1(header->trimmed()));
    if (!match.hasMatch())
        return range;
    range.partial = true;
    const QString first = match.captured(1);
    const QString last = match.captured(2);
    if (first.isEmpty() && !last.isEmpty()) {
        // A suffix counts from the end: "bytes=-200" on 1000 bytes gives 800 to 1000. A suffix
        // longer than the content is clamped to 0, and "bytes=-0" gives a start of 1000, which the
        // check below refuses.
        range.start = std::max<qint64>(size - parseCount(last), 0);
    } else if (!first.isEmpty()) {
        range.start = parseCount(first);
        // With no last position, end stays at size. Otherwise the inclusive position is clamped
        // and made exclusive: "bytes=900-5000" on 1000 bytes gives min(5000, 999) + 1 = 1000.
        // Clamping first also keeps the + 1 from overflowing on the largest count.
        if (!last.isEmpty())
            range.end = std::min(parseCount(last), size - 1) + 1;
    }
    // Refuses a start past the content and a reversed range, such as "bytes=5-2" with start 5 and
    // end 3.
    if (range.start >= size || range.start >= range.end)
        return std::nullopt;
    return range;
}

// Waits for the socket's signal or the time-out. When the socket is destroyed
// meanwhile (its server went), the wait ends at once, during the
// destruction, and raises: the handler then runs to its end without the
// event loop, which may no longer run.
class SocketSignal {
public:
    template <typename... Args>
    SocketSignal(QTcpSocket *socket, void (QIODevice::*signal)(Args...), std::chrono::milliseconds timeout)
        : _socket(socket), _timeout(timeout) {
        // The queued connection resumes the handler from the event loop and not from inside the
        // socket's own signal emission. With _timer as the context object, calls still queued are
        // dropped when this object goes.
        _connections.push_back(QObject::connect(socket, signal, &_timer, [this] { _resume(); }, Qt::QueuedConnection));
    }
    // The connected lambdas hold this, so the object must stay where it was built.
    SocketSignal(const SocketSignal &) = delete;
    SocketSignal &operator=(const SocketSignal &) = delete;
    ~SocketSignal() { _disconnect(); }

    auto operator co_await() {
        struct Awaiter {
            SocketSignal &wait;
            // A socket that is already gone sends no more signals, so the wait does not suspend
            // and await_resume raises at once.
            bool await_ready() const noexcept { return !wait._socket; }
            void await_suspend(std::coroutine_handle<> waiting) { wait._suspend(waiting); }
            void await_resume() const {
                if (!wait._socket)
                    throw std::runtime_error("the server closed");
            }
        };
        return Awaiter{*this};
    }

private:
    void _suspend(std::coroutine_handle<> waiting) {
        _waiting = waiting;
        // This connection is direct, unlike the other two. Qt clears every QPointer before it
        // emits destroyed, so await_resume already finds _socket null and raises.
        _connections.push_back(QObject::connect(_socket, &QObject::destroyed, &_timer, [this] { _resume(); }));
        _connections.push_back(
            QObject::connect(&_timer, &QTimer::timeout, &_timer, [this] { _resume(); }, Qt::QueuedConnection));
        _timer.setSingleShot(true);
        _timer.start(_timeout);
    }
    void _resume() {
        _disconnect();
        _timer.stop();
        // Taking the handle out first allows one resumption per wait, even when the signal and the
        // time-out are both queued. The resumed handler may destroy this object, so nothing of it
        // may be touched after resume.
        if (const auto waiting = std::exchange(_waiting, nullptr))
            waiting.resume();
    }
    void _disconnect() {
        for (const auto &connection : _connections)
            QObject::disconnect(connection);
        _connections.clear();
    }

    QPointer<QTcpSocket> _socket;
    std::chrono::milliseconds _timeout;
    QTimer _timer;
    std::vector<QMetaObject::Connection> _connections;
    std::coroutine_handle<> _waiting;
};

void checkConnected(const QPointer<QTcpSocket> &socket) {
    if (!socket)
        throw std::runtime_error("the server closed");
    if (socket->state() != QAbstractSocket::ConnectedState)
        throw std::runtime_error("the client went away");
}

// Waits until everything written has left for the client; raises when it
// went away or the server closed.
QCoro::Task<> flushed(QTcpSocket *connection) {
    const QPointer<QTcpSocket> socket(connection);
    checkConnected(socket);
    // The one-second time-out does not give up; it only checks the connection again. A player that
    // stops reading but stays connected keeps the handler waiting here.
    while (socket->bytesToWrite() > 0) {
        SocketSignal written(socket, &QIODevice::bytesWritten, 1s);
        co_await written;
        checkConnected(socket);
    }
}

QCoro::Task<std::optional<Request>> readRequest(QTcpSocket *connection) {
    const QPointer<QTcpSocket> socket(connection);
    QByteArray head;
    QElapsedTimer waited;
    waited.start();
    while (!head.contains("\r\n\r\n")) {
        // The ten seconds cover the whole head, not each read. Giving none makes _handle close the
        // connection without an answer.
        if (head.size() > headLimit || socket->state() != QAbstractSocket::ConnectedState || waited.elapsed() > 10000)
            co_return std::nullopt;
        // Short waits: a client that leaves without asking sends no data to wake on.
        if (socket->bytesAvailable() == 0) {
            SocketSignal arrived(socket, &QIODevice::readyRead, 100ms);
            co_await arrived;
        }
        head += socket->readAll();
    }
    // Splitting at the line feed leaves a carriage return at the end of the lines, which the later
    // trimmed calls remove.
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        co_return std::nullopt;
    // Taking only the path drops a query: "/m/ab/video.mp4?x=1" becomes "/m/ab/video.mp4".
    Request request{requestLine[0], QUrl(QString::fromLatin1(requestLine[1])).path(), std::nullopt};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Header names are compared in lower case, and when the header is repeated the last one
        // wins.
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "range")
            request.range = lines[i].mid(colon + 1).trimmed();
    }
    co_return request;
}

void answerStatus(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &extraHeaders = {}) {
    // extraHeaders must bring its own line ends, since it is placed directly before
    // Content-Length.
    socket->write("HTTP/1.1 " + statusLine + "\r\n" + extraHeaders + "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

} // namespace

LoopbackMediaServer::LoopbackMediaServer() = default;

LoopbackMediaServer::~LoopbackMediaServer() {
    // Its connections' handlers end here, before the table they read goes.
    _server.reset();
}

LoopbackMediaServer &LoopbackMediaServer::instance() {
    static LoopbackMediaServer server;
    return server;
}

void LoopbackMediaServer::_start() {
    // A failed start is remembered and not tried again, so each later publication reports the same
    // error.
    if (_server || _startError)
        return;
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        _startError = server->errorString();
        return;
    }
    QObject::connect(server.get(), &QTcpServer::acceptError, server.get(), [](QAbstractSocket::SocketError error) {
        qCDebug(lcPlatform).noquote() << "serveur vidéo local : " << error;
    });
    // The sockets stay the server's children: destroying the server destroys
    // them, which ends their handlers.
    QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [this] {
        // The handler runs on after the Task dropped here. _server is already set, because
        // connections are announced from the event loop, after _start has stored it.
        while (QTcpSocket *socket = _server->nextPendingConnection())
            _handle(socket);
    });
    _server = std::move(server);
}

QCoro::Task<QString> LoopbackMediaServer::publish(std::shared_ptr<PlainSource> source, QString extension) {
    _start();
    if (_startError)
        throw std::runtime_error("loopback media server: " + _startError->toStdString());
    const QString token = PrivateFiles::randomHex32();
    _table.insert(token, std::move(source));
    // _handle looks only at the "m" and the token; the last segment is not checked.
    co_return QStringLiteral("http://127.0.0.1:%1/m/%2/video.%3").arg(_server->serverPort()).arg(token, extension);
}

void LoopbackMediaServer::withdraw(const QString &address) {
    const QStringList segments = QUrl(address).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return;
    // Once the entry is taken out, new requests get 404, while a handler that already holds the
    // source sees it closed and stops.
    if (const std::shared_ptr<PlainSource> source = _table.take(segments[1]))
        source->close();
}

QCoro::Task<> LoopbackMediaServer::_handle(QPointer<QTcpSocket> socket) {
    try {
        const std::optional<Request> request = co_await readRequest(socket);
        // Past each wait the server may be gone with the socket: nothing of it is touched then.
        if (request && socket) {
            const QStringList segments = request->path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            std::shared_ptr<PlainSource> source;
            // The shared pointer keeps the source object alive for this transfer even if withdraw
            // removes it from the table meanwhile.
            if (segments.size() >= 2 && segments[0] == QLatin1String("m"))
                source = _table.value(segments[1]);
            const bool head = request->method == "HEAD";
            if (!source || (!head && request->method != "GET")) {
                answerStatus(socket, "404 Not Found");
            } else {
                const qint64 size = source->size();
                const std::optional<ByteRange> range = rangeOf(request->range, size);
                if (!range) {
                    answerStatus(socket, "416 Range Not Satisfiable", "Content-Range: bytes */" + QByteArray::number(size) + "\r\n");
                } else {
                    QByteArray headers = range->partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
                    // Content-Range wants the inclusive last position: 800 to 1000 of 1000 bytes
                    // gives "bytes 800-999/1000" with a Content-Length of 200.
                    if (range->partial)
                        headers += "Content-Range: bytes " + QByteArray::number(range->start) + '-' +
                                   QByteArray::number(range->end - 1) + '/' + QByteArray::number(size) + "\r\n";
                    headers += "Accept-Ranges: bytes\r\nContent-Type: " + source->mimeType().toUtf8() +
                               "\r\nCache-Control: no-store\r\nContent-Length: " +
                               QByteArray::number(range->end - range->start) + "\r\nConnection: close\r\n\r\n";
                    socket->write(headers);
                    // HEAD gets the same headers and skips this loop. A range of 600000 bytes from
                    // 0 goes out as 0 to 262144, then to 524288, then to 600000. Closing the
                    // source ends the body early.
                    for (qint64 start = range->start; !head && start < range->end && !source->isClosed();) {
                        const qint64 chunkEnd = std::min(range->end, start + piece);
                        const QByteArray bytes = co_await source->read(start, chunkEnd);
                        // The read is a wait too, so the socket may have gone or disconnected
                        // since the last check.
                        checkConnected(socket);
                        if (!bytes.isEmpty())
                            socket->write(bytes);
                        co_await flushed(socket);
                        start = chunkEnd;
                    }
                }
            }
            co_await flushed(socket);
        }
    } catch (const std::exception &error) {
        qCDebug(lcPlatform).noquote() << "serveur vidéo local : " << error.what();
    }
    // Reached after success and failure alike; the pointer is null when the server's destruction
    // already took the socket.
    if (socket) {
        socket->disconnectFromHost();
        socket->deleteLater();
    }
}

QCoro::Task<QString> publishPlainSource(std::shared_ptr<PlainSource> source, QString extension) {
    return LoopbackMediaServer::instance().publish(std::move(source), std::move(extension));
}

void withdrawPlainSource(const QString &address) { LoopbackMediaServer::instance().withdraw(address); }
