#include "api/http_client.h"

#include <algorithm>

std::optional<QByteArray> findHeader(const HttpHeaders &headers, QByteArrayView name) {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

qint64 HttpRequest::bodyLength() const {
    if (body)
        return body->size();
    return bodyStream ? contentLength.value_or(0) : 0;
}

QByteArray HttpHead::header(QByteArrayView name) const { return findHeader(headers, name).value_or(QByteArray()); }

QCoro::Task<QByteArray> HttpResponse::readAll() {
    QByteArray whole;
    // The announced length is only a hint from the other side: trust it up to a point.
    constexpr qint64 reserveLimit = 64 * 1024 * 1024;
    if (_head.contentLength && *_head.contentLength > 0)
        whole.reserve(std::min(*_head.contentLength, reserveLimit));
    while (auto chunk = co_await readChunk())
        whole.append(*chunk);
    co_return whole;
}
