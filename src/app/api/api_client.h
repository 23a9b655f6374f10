#pragma once

#include "api/api_exception.h"
#include "api/http_client.h"
#include "api/json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class DataUsage;

// The application's gateway to the service's REST interface: builds requests
// under the base URL with the bearer token, decodes JSON answers and maps every
// failure onto ApiException. Any number of requests may be in flight at once.
class ApiClient {
public:
    // Query parameters, in the order they are sent; values are percent-encoded.
    using Query = QList<std::pair<QString, QString>>;

    // With count set, everything the client moves is counted in the process's
    // data usage.
    explicit ApiClient(QString baseUrl, bool count = false);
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

    // The time one GET of "/api/about" takes.
    QCoro::Task<std::chrono::microseconds> ping();
    // The service status document in the given interface language. A 503
    // answer with a JSON body is a valid document.
    QCoro::Task<Json> serviceStatus(const QString &language);

private:
    ApiClient(QString baseUrl, std::unique_ptr<HttpClient> serviceClient, std::unique_ptr<HttpClient> storageClient);

    QUrl _uri(const QString &path, const std::optional<Query> &query = std::nullopt) const;
    HttpHeaders _headers(const std::optional<QByteArray> &contentType = std::nullopt) const;
    QCoro::Task<Json> _send(QByteArray method, QString path, std::optional<Json> body, std::optional<Query> query);
    Json _handle(const HttpHead &head, const QByteArray &body);
    // Sends the request and reads the whole answer; any failure on the way
    // raises the "network" ApiException.
    static QCoro::Task<std::pair<HttpHead, QByteArray>> _fetch(HttpClient &client, HttpRequest request);

    QString _baseUrl;
    // Requests under the base URL.
    std::unique_ptr<HttpClient> _serviceClient;
    // Requests to the direct storage addresses the service hands out; never
    // carries the Authorization header.
    std::unique_ptr<HttpClient> _storageClient;
};
