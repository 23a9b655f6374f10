#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class QIODevice;

// Header fields in the order they were set or received.
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the first header with this name (compared without regard to
// case), or none.
std::optional<QByteArray> findHeader(const HttpHeaders &headers, QByteArrayView name);

// One request as the HTTP layer sends it. The body is either held in memory or
// streamed from a device as it is sent; without either, the request has no body.
struct HttpRequest {
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
    // A streamed body, read while the request is sent, with its declared
    // length. Without a length the layer reads the stream whole before sending.
    std::shared_ptr<QIODevice> bodyStream;
    std::optional<qint64> contentLength;

    // The bytes the body puts on the wire: the body in memory, else the
    // declared length of the stream, else 0.
    qint64 bodyLength() const;
};

// The head of an answer: everything but the body.
struct HttpHead {
    int status = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    std::optional<qint64> contentLength;
    // The address that answered (after any redirect the layer followed).
    QUrl url;

    // The header's value, or an empty text when it is absent.
    QByteArray header(QByteArrayView name) const;
};

// The HTTP layer failed: no answer, a broken connection, an unreadable body.
class HttpTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An answer's body grew past what its reader takes.
class HttpBodyTooLarge : public std::runtime_error {
public:
    explicit HttpBodyTooLarge(qint64 limit);
    qint64 limit;
};

// An answer whose head has arrived; its body is read chunk by chunk.
class HttpResponse {
public:
    explicit HttpResponse(HttpHead head) : _head(std::move(head)) {}
    virtual ~HttpResponse() = default;
    HttpResponse(const HttpResponse &) = delete;
    HttpResponse &operator=(const HttpResponse &) = delete;

    const HttpHead &head() const { return _head; }
    int status() const { return _head.status; }

    // The next piece of the body, or none once the body has ended. Throws
    // HttpTransportError when the connection fails while the body flows.
    virtual QCoro::Task<std::optional<QByteArray>> readChunk() = 0;
    // The rest of the body, which may hold at most limit bytes: a longer one
    // throws HttpBodyTooLarge and nothing of it is kept.
    QCoro::Task<QByteArray> readAll(qint64 limit);
    // The rest of the body, cut after limit bytes; what lies beyond is not read.
    QCoro::Task<QByteArray> readPrefix(qint64 limit);

private:
    HttpHead _head;
};

// Sends requests; any number may be in flight at once.
class HttpClient {
public:
    // A request, or the answer it is reading, that moves no byte for this
    // long fails with HttpTransportError: nothing waits for ever on a
    // service that stopped answering.
    static constexpr std::chrono::milliseconds defaultIdleTimeout{30000};

    virtual ~HttpClient() = default;

    // Sends the request and completes once the answer's head has arrived.
    // Throws HttpTransportError when no answer arrives.
    virtual QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) = 0;
    // Lets go of idle connections; requests in flight run to their end.
    virtual void close() = 0;
};
