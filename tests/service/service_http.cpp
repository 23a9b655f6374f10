/*
 * Builds answers for the loopback service and names their status codes. JSON and error answers
 * funnel through bytes, which sets the body and its Content-Type, so a change there reaches both;
 * empty and dropped start from a default response instead. The with functions then adjust a
 * finished answer.
 */
#include "service_http.h"

ServiceResponse ServiceResponse::json(int status, const Json &body) {
    return bytes(status, "application/json", dumpJson(body));
}

ServiceResponse ServiceResponse::bytes(int status, const QByteArray &contentType, QByteArray body) {
    ServiceResponse response;
    response.status = status;
    response.headers.append({"Content-Type", contentType});
    response.body = std::move(body);
    return response;
}

ServiceResponse ServiceResponse::empty(int status) {
    ServiceResponse response;
    response.status = status;
    return response;
}

ServiceResponse ServiceResponse::error(int status, const QString &code, const QString &message) {
    Json body = Json::object();
    body["error"] = toStdString(code);
    if (!message.isEmpty())
        body["message"] = toStdString(message);
    return json(status, body);
}

ServiceResponse ServiceResponse::dropped() {
    ServiceResponse response;
    response.drop = true;
    return response;
}

// The trailing && limits this to temporaries or moved answers, so it chains on a factory and the
// body is moved, not copied. The header is appended; one of the same name stays.
ServiceResponse ServiceResponse::withHeader(const QByteArray &name, const QByteArray &value) && {
    headers.append({name, value});
    return std::move(*this);
}

ServiceResponse ServiceResponse::withDelay(std::chrono::milliseconds wait) && {
    delay = wait;
    return std::move(*this);
}

QByteArray reasonPhrase(int status) {
    static const std::map<int, QByteArray> phrases{
        {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {204, "No Content"},
        {206, "Partial Content"}, {304, "Not Modified"}, {400, "Bad Request"}, {401, "Unauthorized"},
        {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {409, "Conflict"},
        {413, "Content Too Large"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    // A code missing from the table, such as 418, gets the word Status.
    const auto found = phrases.find(status);
    return found == phrases.end() ? QByteArray("Status") : found->second;
}
