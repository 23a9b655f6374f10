/*
 * Wraps an HTTP client and adds the size of request and answer bodies to the usage totals. The
 * kind chosen when a request is sent also applies to its answer, whose wrapper counts each chunk.
 */
#include "api/counting_client.h"

#include "state/data_usage.h"

namespace {

// Passes the inner answer on unchanged, counting its body as it is read.
class CountingResponse final : public HttpResponse {
public:
    // The base class is initialised first, so the head is read before inner is moved from.
    CountingResponse(std::unique_ptr<HttpResponse> inner, DataKind kind, DataUsage &usage)
        : HttpResponse(inner->head()), _inner(std::move(inner)), _kind(kind), _usage(usage) {}

    QCoro::Task<std::optional<QByteArray>> readChunk() override {
        auto chunk = co_await _inner->readChunk();
        if (chunk)
            _usage.add(_kind, {.received = chunk->size()});
        co_return chunk;
    }

private:
    std::unique_ptr<HttpResponse> _inner;
    DataKind _kind;
    DataUsage &_usage;
};

} // namespace

CountingClient::CountingClient(std::unique_ptr<HttpClient> inner, bool media, DataUsage &usage)
    : _inner(std::move(inner)), _media(media), _usage(usage) {}

bool CountingClient::_isMedia(const QString &path) {
    // A plain substring test: "/avatars/5" counts as media too.
    return path.contains(QStringLiteral("/attachments")) || path.contains(QStringLiteral("/avatar")) ||
           path.contains(QStringLiteral("/files"));
}

QCoro::Task<std::unique_ptr<HttpResponse>> CountingClient::send(HttpRequest request) {
    const auto kind = _media || _isMedia(request.url.path()) ? DataKind::media : DataKind::messages;
    // Measured now because the request is moved away below.
    const auto sent = request.bodyLength();
    auto answer = co_await _inner->send(std::move(request));
    // Not reached when the inner send throws, so that request goes uncounted.
    _usage.add(kind, {.sent = sent});
    co_return std::make_unique<CountingResponse>(std::move(answer), kind, _usage);
}

void CountingClient::close() { _inner->close(); }
