/*
 * Carries the application's requests to the service and turns the answers into JSON or exceptions.
 * The verbs go through `_send`, which builds the request, has `_fetch` bring the whole answer and
 * lets `_handle` judge its status. `getDocument` and `serviceStatus` call `_fetch` themselves, one
 * to parse on a worker, the other to send no token. Transport failures come out of `_fetch` as
 * exceptions, error statuses out of `_handle`, which may first call `onUnauthorized` or
 * `onRestricted`.
 */
#include "api/api_client.h"

#include "api/clock.h"
#include "api/counting_client.h"
#include "api/network_http_client.h"
#include "state/data_usage.h"
#include "api/json.h"
#include "api/json_document.h"
#include "api/off_loop.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

// "120" gives 120 seconds; an empty value fails the conversion and "-5" is refused, so both give
// none.
std::optional<std::chrono::seconds> retryAfterOf(const HttpHead &head) {
    // Whole seconds only; an HTTP date or anything else gives none.
    const auto text = head.header("retry-after").trimmed();
    bool ok = false;
    const auto seconds = text.toLongLong(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

// A member of an error answer as text, or none when it is absent or null.
std::optional<QString> textMember(const Json &object, const char *name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    // A value that is not a string is given as its JSON text, so the number 42 becomes "42".
    return toQString(found->is_string() ? found->get<std::string>() : found->dump());
}

// Without a `usage` the client comes back unwrapped and nothing is counted.
std::unique_ptr<HttpClient> counted(std::unique_ptr<HttpClient> client, bool media, DataUsage *usage) {
    if (!usage)
        return client;
    return std::make_unique<CountingClient>(std::move(client), media, *usage);
}

// Requests to the service carry the bearer token: no redirect may take it elsewhere.
std::unique_ptr<HttpClient> serviceHttpClient(std::chrono::milliseconds idleTimeout = HttpClient::defaultIdleTimeout) {
    return std::make_unique<NetworkHttpClient>(NetworkHttpClient::Redirects::sameOrigin, idleTimeout);
}

// Storage addresses carry no credentials of the application's own.
std::unique_ptr<HttpClient> storageHttpClient(std::chrono::milliseconds idleTimeout = HttpClient::defaultIdleTimeout) {
    return std::make_unique<NetworkHttpClient>(NetworkHttpClient::Redirects::anyOrigin, idleTimeout);
}

} // namespace

ApiClient::ApiClient(QString baseUrl, std::unique_ptr<HttpClient> serviceClient,
                     std::unique_ptr<HttpClient> storageClient, Clock &clock)
    : _baseUrl(std::move(baseUrl)), _serviceClient(std::move(serviceClient)),
      _storageClient(std::move(storageClient)), _clock(clock) {}

ApiClient::ApiClient(QString baseUrl, bool count) : ApiClient(std::move(baseUrl), count, Clock::system()) {}

// Service traffic is counted as non-media and storage traffic as media; with `count` false neither
// client is wrapped.
ApiClient::ApiClient(QString baseUrl, bool count, Clock &clock, std::chrono::milliseconds idleTimeout)
    : ApiClient(std::move(baseUrl),
                counted(serviceHttpClient(idleTimeout), false, count ? &DataUsage::instance() : nullptr),
                counted(storageHttpClient(idleTimeout), true, count ? &DataUsage::instance() : nullptr),
                clock) {}

ApiClient::ApiClient(QString baseUrl, DataUsage &usage)
    : ApiClient(std::move(baseUrl), counted(serviceHttpClient(), false, &usage),
                counted(storageHttpClient(), true, &usage), Clock::system()) {}

ApiClient::~ApiClient() = default;

QString ApiClient::wsUrl() const {
    // Anchored, so that only the scheme changes: "http" becomes "ws" and "https" becomes "wss",
    // its "s" being kept.
    static const QRegularExpression leadingHttp(QStringLiteral("^http"));
    return QString(_baseUrl).replace(leadingHttp, QStringLiteral("ws")) + QStringLiteral("/api/ws");
}

// Not a coroutine itself: `_send` takes its arguments by value, so the caller's `path` need not
// live until the answer comes. The other verbs work the same way.
QCoro::Task<Json> ApiClient::get(const QString &path, std::optional<Query> query) {
    return _send("GET", path, std::nullopt, std::move(query));
}

QCoro::Task<std::shared_ptr<const JsonDocument>> ApiClient::getDocument(QString path, std::optional<Query> query) {
    // Copied before the wait, since `token` may change while the request is under way; `_handle`
    // compares the two.
    const std::optional<QString> sentToken = token;
    HttpRequest request{.method = "GET", .url = _uri(path, query), .headers = _headers()};
    const auto [head, body] = co_await _fetch(*_serviceClient, std::move(request), jsonAnswerLimit);
    if (head.status >= 400)
        _handle(head, body, sentToken);  // raises the service's error
    // An empty answer or one of another type is parsed as "null", so the caller still gets a
    // document.
    const bool json = !body.isEmpty() && head.header("content-type").contains("json");
    // Pages of megabytes are parsed on a worker, before the work queued there
    // at the normal priority (the openings of the page before).
    // (Named: g++ 12 destroys a temporary passed straight into a co_await twice.)
    auto parse = [text = json ? body : QByteArray("null")] { return std::make_shared<const JsonDocument>(text); };
    auto parsing = offLoop(std::move(parse), awaitedFirst);
    co_return co_await parsing;
}

QCoro::Task<Json> ApiClient::post(const QString &path, std::optional<Json> body) {
    return _send("POST", path, std::move(body), std::nullopt);
}

QCoro::Task<Json> ApiClient::put(const QString &path, Json body) {
    return _send("PUT", path, std::move(body), std::nullopt);
}

QCoro::Task<Json> ApiClient::patch(const QString &path, Json body) {
    return _send("PATCH", path, std::move(body), std::nullopt);
}

QCoro::Task<Json> ApiClient::delete_(const QString &path, std::optional<Query> query) {
    return _send("DELETE", path, std::nullopt, std::move(query));
}

// The time includes reading and parsing the answer. An error status or a network failure throws,
// so no time is returned for it.
QCoro::Task<std::chrono::microseconds> ApiClient::ping() {
    // A stopwatch of the round trip, not a reading of the time of day.
    QElapsedTimer stopwatch;
    stopwatch.start();
    co_await get(QStringLiteral("/api/about"));
    co_return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(stopwatch.nsecsElapsed()));
}

QCoro::Task<Json> ApiClient::serviceStatus(const QString &language) {
    const Query query{{QStringLiteral("format"), QStringLiteral("json")}, {QStringLiteral("lang"), language}};
    // No header of the application's own: the document is public.
    HttpRequest request{.method = "GET", .url = _uri(QStringLiteral("/status"), query)};
    const auto [head, body] = co_await _fetch(*_serviceClient, std::move(request), jsonAnswerLimit);

    // While the service is down it still publishes its status document.
    const bool downWithDocument = head.status == 503 && head.header("content-type").contains("json");
    // A 503 with JSON skips `_handle`, which would throw for it. Other errors do throw, and as no
    // token was sent they cannot trigger `onUnauthorized`.
    const Json document = downWithDocument ? parseJson(body) : _handle(head, body, std::nullopt);
    // A successful answer that is not a JSON object, such as an HTML page, ends here as an error
    // that carries its own status, for instance "HTTP 200".
    if (!document.is_object())
        throw ApiException(head.status, QStringLiteral("error"), _httpMessage(head.status));
    co_return document;
}

QUrl ApiClient::_uri(const QString &path, const std::optional<Query> &query) const {
    QUrl uri(_baseUrl + path);
    if (query) {
        QByteArray encoded;
        for (const auto &[name, value] : *query) {
            if (!encoded.isEmpty())
                encoded += '&';
            // Names and values are encoded before they are joined, so a "&" or "=" inside a value
            // cannot split it: "a&b" is sent as "a%26b".
            encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        }
        uri.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return uri;
}

HttpHeaders ApiClient::_headers(const std::optional<QByteArray> &contentType) const {
    HttpHeaders headers;
    if (token)
        headers.append({"Authorization", "Bearer " + token->toUtf8()});
    if (contentType)
        headers.append({"Content-Type", *contentType});
    return headers;
}

QCoro::Task<Json> ApiClient::_send(QByteArray method, QString path, std::optional<Json> body,
                                   std::optional<Query> query) {
    // The token as it was when the headers were made, for the comparison in `_handle` after the
    // wait.
    const std::optional<QString> sentToken = token;
    HttpRequest request{.method = std::move(method), .url = _uri(path, query)};
    if (body) {
        request.headers = _headers("application/json");
        request.body = dumpJson(*body);
    } else {
        request.headers = _headers();
    }

    const auto [head, answerBody] = co_await _fetch(*_serviceClient, std::move(request), jsonAnswerLimit);
    co_return _handle(head, answerBody, sentToken);
}

// Brings a whole answer or throws. The status is not looked at here: a 500 that arrives complete
// is returned like a 200. With `Excess::cut` a prefix of the body is enough; otherwise a body over
// `limit` raises the "too large" error, kept apart from the network failure.
QCoro::Task<std::pair<HttpHead, QByteArray>> ApiClient::_fetch(HttpClient &client, HttpRequest request,
                                                                qint64 limit, Excess excess) {
    // Whatever goes wrong on the way is one "network" failure; the cause is not kept.
    std::optional<std::pair<HttpHead, QByteArray>> whole;
    bool tooLarge = false;
    try {
        auto answer = co_await client.send(std::move(request));
        QByteArray body;
        if (excess == Excess::cut)
            body = co_await answer->readPrefix(limit);
        else
            body = co_await answer->readAll(limit);
        whole.emplace(answer->head(), std::move(body));
    } catch (const HttpBodyTooLarge &) {
        tooLarge = true;
    } catch (...) {
    }
    if (tooLarge)
        throw ApiException::tooLarge(limit);
    // Still empty when sending or reading threw anything but the size error.
    if (!whole)
        throw ApiException::network();
    co_return std::move(*whole);
}

QString ApiClient::_httpMessage(int status) { return QStringLiteral("HTTP %1").arg(status); }

Json ApiClient::_handle(const HttpHead &head, const QByteArray &body, const std::optional<QString> &sentToken) {
    // A body that claims JSON but does not parse raises the parser's error.
    const Json decoded = !body.isEmpty() && head.header("content-type").contains("json") ? parseJson(body) : Json();
    // Anything below 400 counts as success; a body that is empty or not JSON gives a null value.
    if (head.status < 400)
        return decoded;

    QString error = QStringLiteral("error");
    QString message = _httpMessage(head.status);
    // The message falls back to the error code: {"error": "not_found"} gives "not_found" for both.
    // Without a JSON object, a 502 gives "error" and "HTTP 502".
    if (decoded.is_object()) {
        error = textMember(decoded, "error").value_or(error);
        message = textMember(decoded, "message").value_or(error);
    }
    // Only a refusal of the token still in use counts. If a request left with token A and the user
    // has since signed in with B, its late 401 must not touch the new session.
    if (head.status == 401 && error == QStringLiteral("unauthorized") && onUnauthorized && sentToken &&
        sentToken == token)
        onUnauthorized();
    // Recognised by the error code under any error status. Either callback runs before the throw,
    // so the caller gets the exception as well.
    if (error == QStringLiteral("account_restricted") && onRestricted)
        onRestricted();
    throw ApiException(head.status, error, message, retryAfterOf(head));
}
