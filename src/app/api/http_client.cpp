/*
 * Looks up header fields and collects an answer's body up to a byte limit. Both HttpResponse
 * readers use one loop over readChunk() and differ in what happens beyond the limit: readAll
 * throws HttpBodyTooLarge, readPrefix cuts. Chunks are consumed, so the tail of a cut chunk is
 * lost to later reads.
 */
#include "api/http_client.h"

#include <algorithm>
#include <string>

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

HttpBodyTooLarge::HttpBodyTooLarge(qint64 limit)
    : std::runtime_error("answer body over " + std::to_string(limit) + " bytes"), limit(limit) {}

namespace {

enum class Overflow { fail, cut };

QCoro::Task<QByteArray> readBounded(HttpResponse &answer, qint64 limit, Overflow overflow) {
    QByteArray whole;
    // The announced length is only a hint from the other side: trust it up to the limit.
    if (const auto announced = answer.head().contentLength; announced && *announced > 0)
        whole.reserve(std::min(*announced, limit));
    // An empty chunk does not end the body, only none does. With limit 10, chunks of 8 and 5 bytes
    // leave 13 bytes, which then throw or are cut to 10.
    while (whole.size() < limit) {
        const auto chunk = co_await answer.readChunk();
        if (!chunk)
            co_return whole;
        whole.append(*chunk);
    }
    if (whole.size() > limit) {
        if (overflow == Overflow::fail)
            throw HttpBodyTooLarge(limit);
        whole.truncate(limit);
    } else if (overflow == Overflow::fail) {
        // Exactly at the limit: one more byte is one too many.
        while (const auto more = co_await answer.readChunk()) {
            // An empty chunk adds nothing, so the wait goes on until a byte or the end arrives.
            if (!more->isEmpty())
                throw HttpBodyTooLarge(limit);
        }
    }
    co_return whole;
}

} // namespace

QCoro::Task<QByteArray> HttpResponse::readAll(qint64 limit) { return readBounded(*this, limit, Overflow::fail); }

QCoro::Task<QByteArray> HttpResponse::readPrefix(qint64 limit) { return readBounded(*this, limit, Overflow::cut); }
