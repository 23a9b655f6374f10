#pragma once

#include "api/api_exception.h"
#include "api/http_client.h"
#include "api/json.h"
#include "crypto/send_source.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class Clock;
class DataUsage;
class JsonDocument;

// The application's gateway to the service's REST interface: builds requests
// under the base URL with the bearer token, decodes JSON answers and maps every
// failure onto ApiException. Any number of requests may be in flight at once.
//
// It also moves attachments and avatars as opaque bytes: it never looks
// inside them, encryption and decryption belong to its callers. Downloads try
// the direct storage address the service hands out first and fall back to
// the service's own path; a sealed upload goes directly to storage when the
// service offers it and through the service itself (the relay) otherwise.
class ApiClient {
public:
    // Query parameters, in the order they are sent; values are percent-encoded.
    using Query = QList<std::pair<QString, QString>>;

    // A downloaded file as it arrives, with its length when the answer gave one.
    // Failures while it flows end the stream.
    struct DownloadStream {
        ByteStream chunks;
        std::optional<qint64> length;
    };
    // Starts a new stream of the sealed bytes of an upload at each call.
    using OpenStream = std::function<ByteStream()>;
    // Given the attachment id and the sealed stream, returns the stream to send.
    using KeepStream = std::function<ByteStream(qint64 attachmentId, ByteStream sealed)>;
    // Receives the number of bytes handed over so far.
    using Progress = std::function<void(qint64 bytesSoFar)>;

    // The largest answers read whole: JSON answers, avatars, and whole
    // attachment files (the largest file the relay takes). Ranges and streams
    // are bounded by what their caller asked for.
    static constexpr qint64 jsonAnswerLimit = 16 * 1024 * 1024;
    static constexpr qint64 avatarLimit = 16 * 1024 * 1024;
    static constexpr qint64 wholeFileLimit = 104'857'600;

    // How long a direct storage address is reused.
    static constexpr std::chrono::seconds linkLifetime{240};
    // The largest sealed upload that goes through the relay after a failed
    // direct upload (100 MiB).
    static constexpr qint64 relayLimit = 104'857'600;

    // With count set, everything the client moves is counted in the process's
    // data usage. The clock decides when cached direct addresses expire.
    // Requests that move no byte for idleTimeout fail as "network" failures.
    explicit ApiClient(QString baseUrl, bool count = false);
    ApiClient(QString baseUrl, bool count, Clock &clock,
              std::chrono::milliseconds idleTimeout = HttpClient::defaultIdleTimeout);
    // Counts everything the client moves in the given counters.
    ApiClient(QString baseUrl, DataUsage &usage);
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    const QString &baseUrl() const { return _baseUrl; }
    // The realtime address: the base URL with its leading "http" made "ws",
    // followed by "/api/ws".
    QString wsUrl() const;

    // The signed-in user's bearer token; without one requests carry no Authorization.
    std::optional<QString> token;
    // Called when the service rejects the token (401 "unauthorized").
    std::function<void()> onUnauthorized;
    // Called when the service reports the account restricted, whatever the status.
    std::function<void()> onRestricted;

    // JSON operations: the decoded answer, or null for an empty or non-JSON
    // answer. The path begins with "/" and is appended to the base URL.
    QCoro::Task<Json> get(const QString &path, std::optional<Query> query = std::nullopt);
    QCoro::Task<Json> post(const QString &path, std::optional<Json> body = std::nullopt);
    QCoro::Task<Json> put(const QString &path, Json body);
    QCoro::Task<Json> patch(const QString &path, Json body);
    QCoro::Task<Json> delete_(const QString &path, std::optional<Query> query = std::nullopt);
    // A GET whose answer is only read (large answers: sync pages), as a
    // document parsed on a worker thread; a null one for an empty or non-JSON
    // answer. Fails as get fails.
    QCoro::Task<std::shared_ptr<const JsonDocument>> getDocument(QString path, std::optional<Query> query = std::nullopt);

    // The time one GET of "/api/about" takes.
    QCoro::Task<std::chrono::microseconds> ping();
    // The service status document in the given interface language. A 503
    // answer with a JSON body is a valid document.
    QCoro::Task<Json> serviceStatus(const QString &language);

    // The direct storage address of an attachment, or none when the service
    // offers no direct way for it.
    QCoro::Task<std::optional<QString>> downloadUrl(qint64 attachmentId);
    // The whole stored (still encrypted) file.
    QCoro::Task<QByteArray> download(qint64 attachmentId);
    // Exactly length bytes of the stored file from offset start.
    QCoro::Task<QByteArray> downloadRange(qint64 attachmentId, qint64 start, qint64 length);
    // The stored file as a stream, so that a large file is never held whole.
    // With the stored length known to the caller (from the attachment
    // record), that is the stream's length, and an answer longer than it
    // fails with "too_large" instead of flowing on.
    QCoro::Task<DownloadStream> downloadStream(qint64 attachmentId, std::optional<qint64> storedLength = std::nullopt);

    // A GET of bytes under the base URL that must answer 200 (avatars), of at
    // most limit bytes.
    QCoro::Task<QByteArray> getBytes(QString path, std::optional<Query> query = std::nullopt,
                                     qint64 limit = avatarLimit);
    // A PUT of raw bytes under the base URL; the decoded answer (avatars).
    QCoro::Task<Json> putBytes(QString path, QByteArray contentType, QByteArray bytes);

    // Uploads a sealed attachment of exactly size bytes into a conversation
    // and returns the service's attachment record. category is "photo",
    // "video", "audio", "document" or "thumbnail". keep sees the stream of
    // the direct upload only (the relay gives the id only with its answer);
    // onProgress restarts from 0 when the upload falls back to the relay.
    QCoro::Task<Json> uploadSealedStream(qint64 conversationId, QString category, qint64 size, OpenStream open,
                                         KeepStream keep = {}, Progress onProgress = {});

    // Sends a request whose body is the stream: the body is fed while the
    // request goes out and ends when the stream ends or fails. Completes at
    // the answer's head; a failure of the stream is raised after that, in
    // place of whatever the HTTP layer made of the cut-off body. A stream that
    // does not yield exactly the request's content length fails with
    // StreamLengthError.
    static QCoro::Task<std::unique_ptr<HttpResponse>> sendStreamed(HttpClient &client, HttpRequest request,
                                                                   ByteStream stream);

private:
    struct CachedLink {
        std::optional<QString> url;
        std::int64_t expiresAtMs = 0;
    };
    ApiClient(QString baseUrl, std::unique_ptr<HttpClient> serviceClient, std::unique_ptr<HttpClient> storageClient,
              Clock &clock);

    QUrl _uri(const QString &path, const std::optional<Query> &query = std::nullopt) const;
    HttpHeaders _headers(const std::optional<QByteArray> &contentType = std::nullopt) const;
    QCoro::Task<Json> _send(QByteArray method, QString path, std::optional<Json> body, std::optional<Query> query);
    // Decodes an answer, raising its error. A 401 ends the session only when the
    // request carried the token still in use: an answer to a request sent before
    // a sign-in, or without a token, says nothing of the current session.
    Json _handle(const HttpHead &head, const QByteArray &body, const std::optional<QString> &sentToken);
    // What a read does with the part of a body beyond its limit.
    enum class Excess { refuse, cut };
    // Sends the request and reads the whole answer, of at most limit bytes: a
    // longer body raises the "too_large" ApiException, or with Excess::cut is
    // cut there. Any other failure on the way raises the "network" ApiException.
    static QCoro::Task<std::pair<HttpHead, QByteArray>> _fetch(HttpClient &client, HttpRequest request, qint64 limit,
                                                                Excess excess = Excess::refuse);
    // Sends the request and awaits the answer's head; a failure raises the
    // "network" ApiException.
    static QCoro::Task<std::unique_ptr<HttpResponse>> _start(HttpClient &client, HttpRequest request);
    // "HTTP " and the status.
    static QString _httpMessage(int status);

    // The direct address of an attachment through the cache of addresses.
    QCoro::Task<std::optional<QString>> _link(qint64 attachmentId);
    // Whether the error only means that the service offers no direct way.
    static bool _directUnavailable(const ApiException &error);
    // The GET of /api/attachments/{id} through the service.
    HttpRequest _attachmentRequest(qint64 attachmentId) const;
    QCoro::Task<Json> _relay(qint64 conversationId, QString category, qint64 size, OpenStream open,
                             Progress onProgress);

    QString _baseUrl;
    // Requests under the base URL.
    std::unique_ptr<HttpClient> _serviceClient;
    // Requests to the direct storage addresses the service hands out; never
    // carries the Authorization header.
    std::unique_ptr<HttpClient> _storageClient;
    Clock &_clock;
    // Attachment id -> direct address (or none) and when it expires.
    QHash<qint64, CachedLink> _links;
};

// A streamed body that did not yield the length its request announced.
class StreamLengthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
