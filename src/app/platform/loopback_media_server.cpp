#include "platform/loopback_media_server.h"

#include "platform/platform_logging.h"
#include "platform/private_files.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr qsizetype headLimit = 16 * 1024;

struct Request {
    QByteArray method;
    QString path;
    std::optional<QByteArray> range;
};

struct ByteRange {
    qint64 start = 0;
    qint64 end = 0;
    bool partial = false;
};

qint64 parseCount(const QString &digits) {
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok)
        throw std::out_of_range("range number too large");
    return value;
}

// The bytes to send for a range header; none when the range cannot be met.
// A header that is not one range in bytes is ignored (the whole content, 200).
std::optional<ByteRange> rangeOf(const std::optional<QByteArray> &header, qint64 size) {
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
        range.start = std::max<qint64>(size - parseCount(last), 0);
    } else if (!first.isEmpty()) {
        range.start = parseCount(first);
        if (!last.isEmpty())
            range.end = std::min(parseCount(last) + 1, size);
    }
    if (range.start >= size || range.start >= range.end)
        return std::nullopt;
    return range;
}

// Waits until everything written has left for the client; raises when it went away.
QCoro::Task<> flushed(QTcpSocket *socket) {
    while (socket->bytesToWrite() > 0) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            throw std::runtime_error("the client went away");
        co_await qCoro(socket, &QIODevice::bytesWritten, 1s);
    }
    if (socket->state() != QAbstractSocket::ConnectedState)
        throw std::runtime_error("the client went away");
}

QCoro::Task<std::optional<Request>> readRequest(QTcpSocket *socket) {
    QByteArray head;
    QElapsedTimer waited;
    waited.start();
    while (!head.contains("\r\n\r\n")) {
        if (head.size() > headLimit || socket->state() != QAbstractSocket::ConnectedState || waited.elapsed() > 10000)
            co_return std::nullopt;
        // Short waits: a client that leaves without asking sends no data to wake on.
        if (socket->bytesAvailable() == 0)
            co_await qCoro(socket, &QIODevice::readyRead, 100ms);
        head += socket->readAll();
    }
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        co_return std::nullopt;
    Request request{requestLine[0], QUrl(QString::fromLatin1(requestLine[1])).path(), std::nullopt};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "range")
            request.range = lines[i].mid(colon + 1).trimmed();
    }
    co_return request;
}

void answerStatus(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &extraHeaders = {}) {
    socket->write("HTTP/1.1 " + statusLine + "\r\n" + extraHeaders + "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

} // namespace

LoopbackMediaServer::LoopbackMediaServer() = default;
LoopbackMediaServer::~LoopbackMediaServer() = default;

LoopbackMediaServer &LoopbackMediaServer::instance() {
    static LoopbackMediaServer server;
    return server;
}

void LoopbackMediaServer::_start() {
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
    QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [this] {
        while (QTcpSocket *socket = _server->nextPendingConnection()) {
            socket->setParent(nullptr);
            _handle(socket);
        }
    });
    _server = std::move(server);
}

QCoro::Task<QString> LoopbackMediaServer::publish(std::shared_ptr<PlainSource> source, QString extension) {
    _start();
    if (_startError)
        throw std::runtime_error("loopback media server: " + _startError->toStdString());
    const QString token = PrivateFiles::randomHex32();
    _table.insert(token, std::move(source));
    co_return QStringLiteral("http://127.0.0.1:%1/m/%2/video.%3").arg(_server->serverPort()).arg(token, extension);
}

void LoopbackMediaServer::withdraw(const QString &address) {
    const QStringList segments = QUrl(address).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return;
    if (const std::shared_ptr<PlainSource> source = _table.take(segments[1]))
        source->close();
}

QCoro::Task<> LoopbackMediaServer::_handle(QTcpSocket *socket) {
    try {
        const std::optional<Request> request = co_await readRequest(socket);
        if (request) {
            const QStringList segments = request->path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            std::shared_ptr<PlainSource> source;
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
                    if (range->partial)
                        headers += "Content-Range: bytes " + QByteArray::number(range->start) + '-' +
                                   QByteArray::number(range->end - 1) + '/' + QByteArray::number(size) + "\r\n";
                    headers += "Accept-Ranges: bytes\r\nContent-Type: " + source->mimeType().toUtf8() +
                               "\r\nCache-Control: no-store\r\nContent-Length: " +
                               QByteArray::number(range->end - range->start) + "\r\nConnection: close\r\n\r\n";
                    socket->write(headers);
                    for (qint64 start = range->start; !head && start < range->end && !source->isClosed();) {
                        const qint64 chunkEnd = std::min(range->end, start + piece);
                        const QByteArray bytes = co_await source->read(start, chunkEnd);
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
    socket->disconnectFromHost();
    socket->deleteLater();
}

QCoro::Task<QString> publishPlainSource(std::shared_ptr<PlainSource> source, QString extension) {
    return LoopbackMediaServer::instance().publish(std::move(source), std::move(extension));
}

void withdrawPlainSource(const QString &address) { LoopbackMediaServer::instance().withdraw(address); }
