/*
 * Serves HTTP/1.x requests on one socket, one after another. Arriving bytes drive the stages head,
 * body and answering: the head is parsed, the body collected by length or by chunks, and the
 * dispatch callback's response written, if asked late, in pieces or cut short. While an answer is
 * under way nothing is read, so further requests wait in the socket and are answered in order. An
 * upgrade request leaves this path: its socket is handed over with the handshake unread, and the
 * connection object deletes itself.
 */
#include "http_connection.h"

#include <QTimer>
#include <QUrl>

namespace {

// 64 KiB for the request line and headers. The peek goes four bytes further, room for the blank
// line that ends the head.
constexpr qsizetype headLimit = 64 * 1024;
// 1 GiB, tested against Content-Length before any body is read, and against the running total for
// chunks.
constexpr qint64 bodyLimit = qint64(1) << 30;

// Compares whole entries of a comma-separated list without regard to case: "Keep-Alive, Close"
// contains "close", "closed" does not.
bool hasToken(const std::optional<QByteArray> &value, QByteArrayView token) {
    if (!value)
        return false;
    for (const auto &part : value->split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, Dispatch dispatch, Upgrade isUpgrade, HandOver handOver,
                               QObject *parent)
    : QObject(parent), _socket(socket), _dispatch(std::move(dispatch)), _isUpgrade(std::move(isUpgrade)),
      _handOver(std::move(handOver)) {
    // The socket now lives and dies with this object, which deletes itself when the client
    // disconnects.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readInput);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that came in before the signal was connected will not be announced again, so they are
    // read now.
    readInput();
}

// Runs on as long as a stage completes, so a small request is handled in one go. A reader that
// answers false waits for more data, has failed or has given the socket away.
void HttpConnection::readInput() {
    while (_socket && _stage != Stage::answering) {
        if (_stage == Stage::head && !readHead())
            return;
        if (_stage == Stage::body && !(_chunkedRequest ? readChunkedBody() : readBody()))
            return;
    }
}

bool HttpConnection::readHead() {
    // Peeks instead of reading, because an upgrade must leave the head in the socket and an
    // incomplete head is looked at again next time.
    const auto available = _socket->peek(std::min<qint64>(_socket->bytesAvailable(), headLimit + 4));
    const auto end = available.indexOf("\r\n\r\n");
    if (end < 0) {
        if (available.size() > headLimit)
            fail(431);
        return false;
    }
    const auto lines = available.left(end).split('\n');
    const auto requestLine = lines.front().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        fail(400);
        return false;
    }
    // Starts afresh, so that no headers or body of the previous request on this connection remain.
    _request = ServiceRequest{};
    _request.method = requestLine[0];
    // The request line holds only path and query; the scheme and host in front make it a full URL
    // that QUrl can take apart.
    const QUrl target(QStringLiteral("http://loopback") + QString::fromLatin1(requestLine[1]));
    _request.path = target.path(QUrl::FullyDecoded);
    _request.query = QUrlQuery(target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].indexOf(':');
        // Refuses a line without a colon or without a name. Only the first colon splits, so "Host:
        // localhost:80" keeps the value "localhost:80".
        if (colon <= 0) {
            fail(400);
            return false;
        }
        _request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }

    if (_isUpgrade(_request)) {
        // The WebSocket server reads the handshake itself: leave it in the socket.
        disconnect(_socket, nullptr, this, nullptr);
        // Without a parent the socket survives the deletion of this object. Clearing the pointer
        // afterwards ends the loop in readInput().
        _socket->setParent(nullptr);
        _handOver(_socket.data());
        _socket.clear();
        deleteLater();
        return false;
    }

    // Takes the head and its blank line off the socket, so the next byte is the first of the body.
    _socket->read(end + 4);
    _closeAfterAnswer = hasToken(_request.header("Connection"), "close");
    _chunkedRequest = hasToken(_request.header("Transfer-Encoding"), "chunked");
    bool lengthOk = true;
    // No Content-Length counts as 0: the body stage then completes at once with an empty body.
    _bodyLength = _request.header("Content-Length").value_or("0").toLongLong(&lengthOk);
    if (!lengthOk || _bodyLength < 0 || _bodyLength > bodyLimit) {
        fail(lengthOk ? 413 : 400);
        return false;
    }
    _stage = Stage::body;
    return true;
}

bool HttpConnection::readBody() {
    // Only what has arrived: a read of the whole remaining length would
    // allocate it anew for every piece of a large body.
    _request.body.append(_socket->read(std::min(_bodyLength - _request.body.size(), _socket->bytesAvailable())));
    // The rest comes with a later readyRead; what has arrived is already kept in the request.
    if (_request.body.size() < _bodyLength)
        return false;
    answer(_dispatch(_request));
    return true;
}

bool HttpConnection::readChunkedBody() {
    // Each chunk: size in hex, CRLF, data, CRLF; a zero size ends the body,
    // followed by optional trailers and an empty line. Only whole pieces are
    // taken from the socket, so a following request stays in it.
    while (true) {
        const auto sizeLine = _socket->peek(64);
        const auto lineEnd = sizeLine.indexOf("\r\n");
        if (lineEnd < 0) {
            // A size line has to end within 64 bytes. With fewer bytes there, the rest may still
            // be on its way.
            if (sizeLine.size() == 64)
                fail(400);
            return false;
        }
        bool ok = false;
        // Anything after a semicolon is ignored: "1a;x=y" means 26 bytes.
        const auto size = sizeLine.left(lineEnd).split(';').front().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || _request.body.size() + size > bodyLimit) {
            fail(ok ? 413 : 400);
            return false;
        }
        if (size == 0) {
            const auto ending = _socket->peek(headLimit);
            // For "0", CRLF, CRLF the blank line begins right at lineEnd, 1, and 5 bytes are
            // taken. With trailers the search goes on to the blank line after them.
            const auto end = ending.mid(lineEnd, 4) == "\r\n\r\n" ? lineEnd : ending.indexOf("\r\n\r\n", lineEnd);
            if (end < 0)
                return false;
            _socket->read(end + 4);
            answer(_dispatch(_request));
            return true;
        }
        // Waits for the whole chunk: "5", CRLF, "hello", CRLF needs 1 + 2 + 5 + 2 = 10 bytes.
        if (_socket->bytesAvailable() < lineEnd + 2 + size + 2)
            return false;
        _socket->read(lineEnd + 2);
        _request.body.append(_socket->read(size));
        _socket->read(2);
    }
}

void HttpConnection::answer(ServiceResponse response) {
    _stage = Stage::answering;
    if (response.delay > std::chrono::milliseconds::zero()) {
        // Sets the delay to zero while taking it, so the second call from the timer goes on to
        // write instead of waiting again.
        const auto wait = std::exchange(response.delay, std::chrono::milliseconds::zero());
        QTimer::singleShot(wait, this, [this, response = std::move(response)]() mutable { answer(std::move(response)); });
        return;
    }
    // The client sees the connection close without a single byte of an answer.
    if (response.drop) {
        _socket->disconnectFromHost();
        return;
    }
    writeHead(response);
    writeBody(std::move(response), 0);
}

// A Content-Length set by the response itself is kept. One is added only when there is a body to
// measure and it is not chunked.
void HttpConnection::writeHead(const ServiceResponse &response) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    const bool bodiless = response.status == 204 || response.status == 304 || _request.method == "HEAD";
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!bodiless && !findHeader(response.headers, "Content-Length"))
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += _closeAfterAnswer ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    _socket->write(head + "\r\n");
}

// Sends one piece per call and comes back by timer for the next. Ten bytes with pieceSize 4 go out
// as 4, 4 and 2; with dropAfter 6 as 4 and 2, then the connection closes.
void HttpConnection::writeBody(ServiceResponse response, qint64 offset) {
    // The socket can be gone after the pause between two pieces.
    if (!_socket)
        return;
    const bool bodiless = response.status == 204 || response.status == 304 || _request.method == "HEAD";
    const qint64 total = bodiless ? 0 : response.body.size();
    const qint64 limit = response.dropAfter ? std::min(*response.dropAfter, total) : total;
    const qint64 size = response.pieceSize > 0 ? std::min(response.pieceSize, limit - offset) : limit - offset;
    if (size > 0) {
        const auto piece = response.body.mid(offset, size);
        _socket->write(response.chunked ? QByteArray::number(size, 16) + "\r\n" + piece + "\r\n" : piece);
        offset += size;
    }
    // Closes even when dropAfter exceeds the body, and leaves out the closing chunk, so a chunked
    // answer stays visibly incomplete.
    if (response.dropAfter && offset >= limit) {
        _socket->disconnectFromHost();
        return;
    }
    if (offset < total) {
        QTimer::singleShot(response.piecePause, this, [this, response = std::move(response), offset]() mutable {
            writeBody(std::move(response), offset);
        });
        return;
    }
    if (response.chunked)
        _socket->write("0\r\n\r\n");
    finishAnswer();
}

void HttpConnection::finishAnswer() {
    if (_closeAfterAnswer) {
        _socket->disconnectFromHost();
        return;
    }
    // Must be set before the queued read, which does nothing while the stage is answering.
    _stage = Stage::head;
    // More requests may already wait in the socket.
    QTimer::singleShot(0, this, &HttpConnection::readInput);
}

// After a malformed or oversized request it is unclear where the next one would begin, so the
// connection closes after a head without a body.
void HttpConnection::fail(int status) {
    _closeAfterAnswer = true;
    _stage = Stage::answering;
    writeHead(ServiceResponse::empty(status));
    finishAnswer();
}
