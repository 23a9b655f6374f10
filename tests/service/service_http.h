#pragma once

#include "api/http_client.h"
#include "api/json.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <map>
#include <optional>

// One request as the loopback service received it; also the form of its log.
struct ServiceRequest {
    QByteArray method;
    // The decoded path, without the query.
    QString path;
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;
    // Parameters of the matched route pattern, e.g. "id" of "/api/users/{id}".
    std::map<QString, QString> params;
    // The user whose bearer token the request carried, when it was valid.
    std::optional<qint64> userId;

    // The header's value, or none when it is absent.
    std::optional<QByteArray> header(QByteArrayView name) const { return findHeader(headers, name); }
    QString queryValue(const QString &name) const { return query.queryItemValue(name, QUrl::FullyDecoded); }
    // The body parsed as JSON; throws when it is not JSON.
    Json json() const { return parseJson(body); }
};

// An answer of the loopback service: status, headers and body, and how to
// deliver it (after a delay, in paced pieces, broken off, or not at all).
struct ServiceResponse {
    int status = 200;
    HttpHeaders headers;
    QByteArray body;

    // Wait this long before answering.
    std::chrono::milliseconds delay{0};
    // Close the connection instead of answering.
    bool drop = false;
    // Send the body in pieces of this size with a pause between them (0: at once).
    qint64 pieceSize = 0;
    std::chrono::milliseconds piecePause{0};
    // Send the body with chunked transfer coding instead of a Content-Length.
    bool chunked = false;
    // Close the connection after this many body bytes.
    std::optional<qint64> dropAfter;

    static ServiceResponse json(int status, const Json &body);
    static ServiceResponse bytes(int status, const QByteArray &contentType, QByteArray body);
    static ServiceResponse empty(int status);
    // The service's error form: {"error": code, "message": message}, without
    // "message" when it is empty.
    static ServiceResponse error(int status, const QString &code, const QString &message = {});
    static ServiceResponse dropped();

    ServiceResponse withHeader(const QByteArray &name, const QByteArray &value) &&;
    ServiceResponse withDelay(std::chrono::milliseconds wait) &&;
};

// The reason phrase of a status code.
QByteArray reasonPhrase(int status);
