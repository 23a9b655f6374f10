#include "api/network_http_client.h"

#include "api/byte_stream_device.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <coroutine>
#include <unordered_set>
#include <utility>

namespace {

// Whether the reply failed in the transport (no answer, a broken connection)
// rather than answering with an error status.
bool isTransportError(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::NoError)
        return false;
    return error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

bool isFollowedRedirect(const QNetworkReply &reply, int status) {
    const bool redirectStatus = status == 301 || status == 302 || status == 303 || status == 305 ||
                                status == 307 || status == 308;
    return redirectStatus && reply.hasRawHeader("Location");
}

// Owns one reply and lets a coroutine wait for its next signal of progress.
// The reply dies with its manager: a watch that outlives the client fails.
class ReplyWatch {
public:
    explicit ReplyWatch(QNetworkReply *reply) : _reply(reply) {
        const auto wake = [this] { resumeWaiter(); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &_context, wake);
        QObject::connect(reply, &QNetworkReply::readyRead, &_context, wake);
        QObject::connect(reply, &QNetworkReply::finished, &_context, wake);
        QObject::connect(reply, &QObject::destroyed, &_context, wake);
    }

    ~ReplyWatch() {
        if (!_reply)
            return;
        QObject::disconnect(_reply, nullptr, &_context, nullptr);
        if (_reply->isRunning())
            _reply->abort();
        // The reply may be inside one of its own signals: let the loop delete it.
        _reply->deleteLater();
    }

    ReplyWatch(const ReplyWatch &) = delete;
    ReplyWatch &operator=(const ReplyWatch &) = delete;

    QNetworkReply &reply() const { return *_reply; }
    bool gone() const { return !_reply; }

    bool headArrived() const {
        if (!_reply || _reply->isFinished())
            return true;
        const auto status = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return status.isValid() && !isFollowedRedirect(*_reply, status.toInt());
    }

    void throwIfFailed() const {
        if (!_reply)
            throw HttpTransportError("the HTTP client was closed");
        const auto error = _reply->error();
        if (isTransportError(error) ||
            (_reply->isFinished() && !_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()))
            throw HttpTransportError(_reply->errorString().toStdString());
    }

    // co_await changed(): resumes at the reply's next head, data or end.
    auto changed() {
        struct Awaiter {
            ReplyWatch &watch;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiter) { watch._waiter = waiter; }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }

private:
    void resumeWaiter() {
        if (auto waiter = std::exchange(_waiter, {}))
            waiter.resume();
    }

    QPointer<QNetworkReply> _reply;
    QObject _context;
    std::coroutine_handle<> _waiter;
};

HttpHead headOf(const QNetworkReply &reply) {
    HttpHead head;
    head.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    head.reasonPhrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    for (const auto &[name, value] : reply.rawHeaderPairs())
        head.headers.append({name, value});
    const auto length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        head.contentLength = length.toLongLong();
    head.url = reply.url();
    return head;
}

class NetworkHttpResponse final : public HttpResponse {
public:
    NetworkHttpResponse(std::unique_ptr<ReplyWatch> watch, std::shared_ptr<QIODevice> bodyStream)
        : HttpResponse(headOf(watch->reply())), _bodyStream(std::move(bodyStream)), _watch(std::move(watch)) {}

    QCoro::Task<std::optional<QByteArray>> readChunk() override {
        while (!_watch->gone() && _watch->reply().bytesAvailable() == 0 && !_watch->reply().isFinished())
            co_await _watch->changed();
        if (!_watch->gone() && _watch->reply().bytesAvailable() > 0)
            co_return _watch->reply().readAll();
        _watch->throwIfFailed();
        co_return std::nullopt;
    }

private:
    // A streamed request body may still be uploading while the answer flows.
    std::shared_ptr<QIODevice> _bodyStream;
    std::unique_ptr<ReplyWatch> _watch;
};

// Whether requests of the method carry a body, if only an empty one.
bool carriesBody(const QByteArray &method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

// Hands a body held in memory over as a stream that cannot start over: Qt's
// HTTP layer sends a request again by itself when its connection closes before
// any answer, unless its body cannot be read a second time. A method that
// carries a body gets an empty one when it has none, so that it too goes once.
void streamBodyOnce(HttpRequest &request) {
    if (request.bodyStream || (!request.body && !carriesBody(request.method)))
        return;
    const auto body = std::exchange(request.body, std::nullopt).value_or(QByteArray());
    auto stream = std::make_shared<ByteStreamDevice>();
    stream->push(body);
    stream->finish();
    request.contentLength = body.size();
    request.bodyStream = std::move(stream);
}

QNetworkRequest networkRequestOf(const HttpRequest &request, NetworkHttpClient::Redirects redirects) {
    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    if (redirects == NetworkHttpClient::Redirects::sameOrigin)
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                    QNetworkRequest::SameOriginRedirectPolicy);
    if (request.bodyStream && request.contentLength) {
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, *request.contentLength);
        // The length is known: stream the body instead of buffering it whole
        // first, which also keeps the layer from sending it a second time.
        networkRequest.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }
    return networkRequest;
}

// The clients whose managers are still there, all on the application's thread.
std::unordered_set<NetworkHttpClient *> &liveClients() {
    static std::unordered_set<NetworkHttpClient *> clients;
    return clients;
}

} // namespace

NetworkHttpClient::NetworkHttpClient(Redirects redirects, std::chrono::milliseconds idleTimeout)
    : _manager(std::make_unique<QNetworkAccessManager>()), _redirects(redirects) {
    // Qt's transfer time-out restarts with every byte sent or received.
    _manager->setTransferTimeout(static_cast<int>(idleTimeout.count()));
    if (liveClients().empty())
        qAddPostRoutine(&NetworkHttpClient::_endWithTheApplication);
    liveClients().insert(this);
}

NetworkHttpClient::~NetworkHttpClient() {
    if (liveClients().erase(this) > 0 && liveClients().empty())
        qRemovePostRoutine(&NetworkHttpClient::_endWithTheApplication);
}

// Qt's HTTP layer finishes a request on its worker thread only while the
// application object exists: a manager that goes after it leaves there every
// request still under way, with the objects that carry it. So the managers go
// as the application ends, and the requests still waiting fail. What those
// failures resume may destroy other clients: each leaves the set as it goes.
void NetworkHttpClient::_endWithTheApplication() {
    auto &clients = liveClients();
    while (!clients.empty()) {
        NetworkHttpClient *client = *clients.begin();
        clients.erase(clients.begin());
        client->_manager.reset();
    }
}

QCoro::Task<std::unique_ptr<HttpResponse>> NetworkHttpClient::send(HttpRequest request) {
    if (!_manager)
        throw HttpTransportError("the HTTP client was closed");
    streamBodyOnce(request);
    const auto networkRequest = networkRequestOf(request, _redirects);
    QNetworkReply *reply;
    if (request.bodyStream)
        reply = _manager->sendCustomRequest(networkRequest, request.method, request.bodyStream.get());
    else
        reply = _manager->sendCustomRequest(networkRequest, request.method);

    auto watch = std::make_unique<ReplyWatch>(reply);
    while (!watch->headArrived())
        co_await watch->changed();
    watch->throwIfFailed();
    co_return std::make_unique<NetworkHttpResponse>(std::move(watch), std::move(request.bodyStream));
}

void NetworkHttpClient::close() {
    if (_manager)
        _manager->clearConnectionCache();
}
