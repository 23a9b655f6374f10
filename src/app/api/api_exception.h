#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <exception>
#include <optional>
#include <string>

// The one error of the network layer: the service's answer to a failed
// request, or a local code ("network" when no answer arrived). Callers branch
// on `error` (and `status` where they need it), never on `message`.
class ApiException final : public std::exception {
public:
    ApiException(int status, QString error, QString message,
                 std::optional<std::chrono::seconds> retryAfter = std::nullopt);

    // The HTTP status of the answer; 0 when no answer arrived.
    int status;
    // The service's machine error code, or a local one.
    QString error;
    // The service's human-readable message, or a fallback.
    QString message;
    // The answer's retry-after header in whole seconds.
    std::optional<std::chrono::seconds> retryAfter;

    // "ApiException(status, error): message".
    const char *what() const noexcept override;

    static ApiException network();
    // An answer larger than its reader takes (limit bytes).
    static ApiException tooLarge(qint64 limit);

private:
    std::string _what;
};
