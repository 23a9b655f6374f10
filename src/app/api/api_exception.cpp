/*
 * Composes the error's text once, at construction, so what() only returns a pointer and cannot
 * throw.
 */
#include "api/api_exception.h"

// _what reads this->error and this->message because the parameters are already moved from; it must
// stay declared after both members.
ApiException::ApiException(int status, QString error, QString message,
                           std::optional<std::chrono::seconds> retryAfter)
    : status(status), error(std::move(error)), message(std::move(message)), retryAfter(retryAfter),
      _what(QStringLiteral("ApiException(%1, %2): %3").arg(status).arg(this->error, this->message).toStdString()) {}

const char *ApiException::what() const noexcept { return _what.c_str(); }

ApiException ApiException::network() {
    return ApiException(0, QStringLiteral("network"), QStringLiteral("network"));
}

ApiException ApiException::tooLarge(qint64 limit) {
    return ApiException(0, QStringLiteral("too_large"), QStringLiteral("réponse de plus de %1 octets").arg(limit));
}
