// The byte transfers of ApiClient: attachment downloads (whole, by range, as a
// stream) with the cache of direct storage addresses, avatars, and the sealed
// upload with its fallback from direct storage to the relay.
#include "api/api_client.h"

#include "api/byte_stream_device.h"
#include "api/clock.h"
#include "api/json.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>

namespace {

const QString downloadCode = QStringLiteral("download");

QString attachmentPath(qint64 attachmentId) { return QStringLiteral("/api/attachments/%1").arg(attachmentId); }

// A direct storage address the client will use: absolute, http or https.
// Anything else the service hands out counts as unparsable.
std::optional<QUrl> directAddress(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    const bool web = url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https");
    if (!url.isValid() || !web || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// The value of a Range header: first and last byte, both included.
QByteArray rangeOf(qint64 start, qint64 length) {
    return "bytes=" + QByteArray::number(start) + '-' + QByteArray::number(start + length - 1);
}

// The asked range out of an answer: a 206 of exactly that length, or a 200
// long enough to hold it; none when the answer is of no use.
std::optional<QByteArray> usableRange(int status, const QByteArray &body, qint64 start, qint64 length) {
    if (status == 206 && body.size() == length)
        return body;
    if (status == 200 && body.size() >= start + length)
        return body.sliced(start, length);
    return std::nullopt;
}

// Reads what is left of an answer and throws it away.
QCoro::Task<> drain(HttpResponse &answer) {
    try {
        while (co_await answer.readChunk()) {
        }
    } catch (const HttpTransportError &) {
        // Nothing of it was wanted anyway.
    }
}

// The body of an answer as it arrives; a broken connection ends the stream
// with the "network" error, a body longer than the limit (when there is one)
// with "too_large" before the excess is passed on.
ByteStream chunksOf(std::unique_ptr<HttpResponse> answer, std::optional<qint64> limit) {
    qint64 total = 0;
    while (true) {
        std::optional<QByteArray> chunk;
        bool broken = false;
        try {
            chunk = co_await answer->readChunk();
        } catch (const HttpTransportError &) {
            broken = true;
        }
        if (broken)
            throw ApiException::network();
        if (!chunk)
            co_return;
        total += chunk->size();
        if (limit && total > *limit)
            throw ApiException::tooLarge(*limit);
        co_yield *chunk;
    }
}

// Passes the stream on, reporting the bytes handed over so far after each block.
ByteStream counted(ByteStream stream, ApiClient::Progress onProgress) {
    qint64 total = 0;
    for (auto block = co_await stream.begin(); block != stream.end(); co_await ++block) {
        total += (*block).size();
        if (onProgress)
            onProgress(total);
        co_yield *block;
    }
}

// Pushes the stream into the request body, each block once the reader has
// taken the one before. Once the reader is done with the body, it stops at the
// first block left unread; before that it checks that the stream yields
// exactly the announced length.
QCoro::Task<> feed(ByteStream stream, std::shared_ptr<ByteStreamDevice> body, std::optional<qint64> length) {
    qint64 total = 0;
    try {
        for (auto block = co_await stream.begin(); block != stream.end(); co_await ++block) {
            total += (*block).size();
            if (length && total > *length)
                throw StreamLengthError(QStringLiteral("flux plus long que les %1 octets annoncés").arg(*length).toStdString());
            body->push(*block);
            co_await body->drained();
            if (body->released() && body->bytesAvailable() > 0)
                co_return;
        }
        if (length && total != *length)
            throw StreamLengthError(QStringLiteral("flux plus court que les %1 octets annoncés").arg(*length).toStdString());
    } catch (...) {
        body->fail();
        throw;
    }
    body->finish();
}

// Where and how the service lets the client upload one attachment directly.
struct DirectOffer {
    qint64 id = 0;
    QUrl url;
    HttpHeaders headers;
};

// Whether a header name is an HTTP token: visible characters but separators.
bool isHeaderName(const QByteArray &name) {
    static const QByteArray separators = "()<>@,;:\\\"/[]?={} ";
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c > 0x20 && c < 0x7f && !separators.contains(c);
    });
}

// Whether a header value holds no control character (a tab aside): CR or LF
// would start header lines of their own.
bool isHeaderValue(const QByteArray &value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// The offer of the service's answer, or none when it names no usable address
// or asks for a header that is not a well-formed one.
std::optional<DirectOffer> readOffer(const Json &answer) {
    if (!answer.is_object())
        return std::nullopt;
    const auto id = answer.find("id");
    const auto url = answer.find("url");
    if (id == answer.end() || !id->is_number_integer() || url == answer.end() || !url->is_string())
        return std::nullopt;
    const auto address = directAddress(toQString(url->get<std::string>()));
    if (!address)
        return std::nullopt;

    DirectOffer offer{.id = id->get<qint64>(), .url = *address};
    const auto headers = answer.find("headers");
    if (headers == answer.end() || !headers->is_object())
        return offer;
    for (const auto &[name, value] : headers->items()) {
        const auto field = QByteArray::fromStdString(name);
        const auto text = QByteArray::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
        if (!isHeaderName(field) || !isHeaderValue(text))
            return std::nullopt;
        // The HTTP layer sets these itself; the bearer token never goes to storage.
        const auto lower = field.toLower();
        if (lower == "host" || lower == "content-length" || lower == "authorization")
            continue;
        offer.headers.append({field, text});
    }
    return offer;
}

// How a PUT to the direct address went: whether it stored the file, and the
// failure of the sealed stream when that is what stopped it.
struct DirectOutcome {
    bool stored = false;
    std::exception_ptr streamFailure;
};

QCoro::Task<DirectOutcome> putDirect(HttpClient &storage, DirectOffer offer, qint64 size, ApiClient::OpenStream open,
                                     ApiClient::KeepStream keep, ApiClient::Progress onProgress) {
    HttpRequest request{.method = "PUT", .url = offer.url, .headers = offer.headers, .contentLength = size};
    DirectOutcome outcome;
    try {
        auto sealed = open();
        if (keep)
            sealed = keep(offer.id, std::move(sealed));
        auto body = counted(std::move(sealed), std::move(onProgress));
        auto answer = co_await ApiClient::sendStreamed(storage, std::move(request), std::move(body));
        co_await drain(*answer);
        outcome.stored = answer->status() >= 200 && answer->status() < 300;
    } catch (const HttpTransportError &) {
        // A failed PUT like any other.
    } catch (...) {
        outcome.streamFailure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

QCoro::Task<std::unique_ptr<HttpResponse>> ApiClient::sendStreamed(HttpClient &client, HttpRequest request,
                                                                   ByteStream stream) {
    auto body = std::make_shared<ByteStreamDevice>();
    request.bodyStream = body;
    // However this ends, the feeder is let go: it never outlives the request.
    const auto releaseBody = qScopeGuard([body] { body->release(); });
    auto feeding = feed(std::move(stream), body, request.contentLength);

    std::unique_ptr<HttpResponse> answer;
    std::exception_ptr sendFailure;
    try {
        answer = co_await client.send(std::move(request));
    } catch (...) {
        sendFailure = std::current_exception();
    }
    body->release();
    // The stream's own failure explains a cut-off body better than the HTTP layer does.
    co_await std::move(feeding);
    if (sendFailure)
        std::rethrow_exception(sendFailure);
    co_return std::move(answer);
}

bool ApiClient::_directUnavailable(const ApiException &error) {
    return error.status == 404 || error.status == 405 || error.status == 501 ||
           (error.status == 409 && error.error == QStringLiteral("relay_only"));
}

QCoro::Task<std::optional<QString>> ApiClient::downloadUrl(qint64 attachmentId) {
    Json answer;
    try {
        answer = co_await get(QStringLiteral("/api/attachments/%1/url").arg(attachmentId));
    } catch (const ApiException &error) {
        if (!_directUnavailable(error))
            throw;
    }
    if (!answer.is_object())
        co_return std::nullopt;
    const auto url = answer.find("url");
    if (url == answer.end() || !url->is_string())
        co_return std::nullopt;
    co_return toQString(url->get<std::string>());
}

QCoro::Task<std::optional<QString>> ApiClient::_link(qint64 attachmentId) {
    const auto cached = _links.constFind(attachmentId);
    if (cached != _links.constEnd() && cached->expiresAtMs > _clock.monotonicMs())
        co_return cached->url;
    auto url = co_await downloadUrl(attachmentId);
    const auto lifetime = std::chrono::duration_cast<std::chrono::milliseconds>(linkLifetime).count();
    _links.insert(attachmentId, CachedLink{url, _clock.monotonicMs() + lifetime});
    co_return url;
}

HttpRequest ApiClient::_attachmentRequest(qint64 attachmentId) const {
    return HttpRequest{.method = "GET", .url = _uri(attachmentPath(attachmentId)), .headers = _headers()};
}

QCoro::Task<std::unique_ptr<HttpResponse>> ApiClient::_start(HttpClient &client, HttpRequest request) {
    std::unique_ptr<HttpResponse> answer;
    try {
        answer = co_await client.send(std::move(request));
    } catch (...) {
    }
    if (!answer)
        throw ApiException::network();
    co_return std::move(answer);
}

QCoro::Task<QByteArray> ApiClient::download(qint64 attachmentId) {
    const auto url = co_await downloadUrl(attachmentId);
    if (const auto address = url ? directAddress(*url) : std::nullopt) {
        std::optional<QByteArray> whole;
        HttpRequest request{.method = "GET", .url = *address};
        try {
            const auto [head, body] = co_await _fetch(*_storageClient, std::move(request), wholeFileLimit);
            if (head.status == 200)
                whole = body;
        } catch (const ApiException &) {
            // The service's own path is the way left.
        }
        if (whole)
            co_return *whole;
    }
    co_return co_await getBytes(attachmentPath(attachmentId), std::nullopt, wholeFileLimit);
}

QCoro::Task<QByteArray> ApiClient::downloadRange(qint64 attachmentId, qint64 start, qint64 length) {
    if (start < 0 || length <= 0 || start >= std::numeric_limits<qint64>::max() - length)
        throw std::invalid_argument(QStringLiteral("plage invalide : %1 octets depuis %2").arg(length).arg(start).toStdString());
    const auto range = rangeOf(start, length);
    // A range needs no more of a body than up to its end; one byte more tells
    // a partial answer that is too long from one of the right length.
    const qint64 needed = start + length + 1;

    const auto url = co_await _link(attachmentId);
    if (const auto address = url ? directAddress(*url) : std::nullopt) {
        std::optional<std::pair<HttpHead, QByteArray>> answer;
        HttpRequest request{.method = "GET", .url = *address};
        request.headers.append({"Range", range});
        try {
            answer = co_await _fetch(*_storageClient, std::move(request), needed, Excess::cut);
        } catch (const ApiException &) {
            // The address may still be good: keep it and use the service's path.
        }
        if (answer) {
            if (auto part = usableRange(answer->first.status, answer->second, start, length))
                co_return std::move(*part);
            _links.remove(attachmentId);
        }
    }

    auto request = _attachmentRequest(attachmentId);
    request.headers.append({"Range", range});
    const auto [head, body] = co_await _fetch(*_serviceClient, std::move(request), needed, Excess::cut);
    auto part = usableRange(head.status, body, start, length);
    if (!part)
        throw ApiException(head.status, downloadCode, _httpMessage(head.status));
    co_return std::move(*part);
}

QCoro::Task<ApiClient::DownloadStream> ApiClient::downloadStream(qint64 attachmentId,
                                                                 std::optional<qint64> storedLength) {
    // An answer that announces more than the stored length is of no use.
    const auto fits = [storedLength](const HttpResponse &answer) {
        const auto announced = answer.head().contentLength;
        return !storedLength || !announced || *announced <= *storedLength;
    };
    const auto url = co_await _link(attachmentId);
    if (const auto address = url ? directAddress(*url) : std::nullopt) {
        std::unique_ptr<HttpResponse> answer;
        HttpRequest request{.method = "GET", .url = *address};
        try {
            answer = co_await _start(*_storageClient, std::move(request));
        } catch (const ApiException &) {
            // The address may still be good: keep it and use the service's path.
        }
        if (answer && answer->status() == 200 && fits(*answer)) {
            const auto length = storedLength ? storedLength : answer->head().contentLength;
            co_return DownloadStream{chunksOf(std::move(answer), storedLength), length};
        }
        if (answer) {
            _links.remove(attachmentId);
            co_await drain(*answer);
        }
    }

    auto request = _attachmentRequest(attachmentId);
    auto answer = co_await _start(*_serviceClient, std::move(request));
    if (answer->status() != 200) {
        co_await drain(*answer);
        throw ApiException(answer->status(), downloadCode, _httpMessage(answer->status()));
    }
    if (!fits(*answer))
        throw ApiException::tooLarge(*storedLength);
    const auto length = storedLength ? storedLength : answer->head().contentLength;
    co_return DownloadStream{chunksOf(std::move(answer), storedLength), length};
}

QCoro::Task<QByteArray> ApiClient::getBytes(QString path, std::optional<Query> query, qint64 limit) {
    HttpRequest request{.method = "GET", .url = _uri(path, query), .headers = _headers()};
    const auto [head, body] = co_await _fetch(*_serviceClient, std::move(request), limit);
    if (head.status != 200)
        throw ApiException(head.status, downloadCode, _httpMessage(head.status));
    co_return body;
}

QCoro::Task<Json> ApiClient::putBytes(QString path, QByteArray contentType, QByteArray bytes) {
    const std::optional<QString> sentToken = token;
    HttpRequest request{.method = "PUT", .url = _uri(path), .headers = _headers(contentType), .body = std::move(bytes)};
    const auto [head, body] = co_await _fetch(*_serviceClient, std::move(request), jsonAnswerLimit);
    co_return _handle(head, body, sentToken);
}

QCoro::Task<Json> ApiClient::uploadSealedStream(qint64 conversationId, QString category, qint64 size,
                                                OpenStream open, KeepStream keep, Progress onProgress) {
    if (size < 0)
        throw std::invalid_argument(QStringLiteral("taille d'envoi négative : %1").arg(size).toStdString());

    std::optional<Json> answer;
    try {
        Json ask{{"category", toStdString(category)}, {"size", size}};
        answer = co_await post(QStringLiteral("/api/conversations/%1/attachments/direct").arg(conversationId),
                               std::move(ask));
    } catch (const ApiException &error) {
        if (!_directUnavailable(error))
            throw;
    }

    if (answer) {
        const auto offer = readOffer(*answer);
        DirectOutcome outcome;
        if (offer)
            outcome = co_await putDirect(*_storageClient, *offer, size, open, keep, onProgress);
        if (outcome.stored) {
            std::optional<Json> record;
            try {
                record = co_await post(QStringLiteral("/api/attachments/%1/complete").arg(offer->id));
            } catch (const ApiException &error) {
                if (error.error != QStringLiteral("invalid_file"))
                    throw;
            }
            if (record)
                co_return std::move(*record);
        } else if (size > relayLimit) {
            // The relay takes smaller files only.
            if (outcome.streamFailure)
                std::rethrow_exception(outcome.streamFailure);
            throw ApiException::network();
        }
    }
    co_return co_await _relay(conversationId, std::move(category), size, std::move(open), std::move(onProgress));
}

QCoro::Task<Json> ApiClient::_relay(qint64 conversationId, QString category, qint64 size, OpenStream open,
                                    Progress onProgress) {
    if (onProgress)
        onProgress(0);
    const Query query{{QStringLiteral("e2ee"), QStringLiteral("1")}, {QStringLiteral("category"), category}};
    const std::optional<QString> sentToken = token;
    HttpRequest request{.method = "POST",
                        .url = _uri(QStringLiteral("/api/conversations/%1/attachments").arg(conversationId), query),
                        .headers = _headers("application/octet-stream"),
                        .contentLength = size};

    std::unique_ptr<HttpResponse> answer;
    QByteArray answerBody;
    bool transportFailed = false;
    bool tooLarge = false;
    try {
        auto body = counted(open(), std::move(onProgress));
        answer = co_await sendStreamed(*_serviceClient, std::move(request), std::move(body));
        answerBody = co_await answer->readAll(jsonAnswerLimit);
    } catch (const HttpTransportError &) {
        transportFailed = true;
    } catch (const HttpBodyTooLarge &) {
        tooLarge = true;
    }
    if (transportFailed)
        throw ApiException::network();
    if (tooLarge)
        throw ApiException::tooLarge(jsonAnswerLimit);

    const Json record = _handle(answer->head(), answerBody, sentToken);
    if (!record.is_object())
        throw ApiException(answer->status(), QStringLiteral("error"), _httpMessage(answer->status()));
    co_return record;
}
