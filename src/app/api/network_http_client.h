#pragma once

#include "api/http_client.h"

class QNetworkAccessManager;

// The HTTP layer over Qt's network access manager. It follows the manager's
// own defaults for connection reuse. A request fails once no byte moved for
// its idle time-out, whether it waits for its answer or reads its body. A
// request with a body is sent once: when the connection closes before any
// answer, it fails instead of going out again. A client that outlives the
// application object lets go of its manager as the application ends: the
// requests still waiting then fail, and so does every later one.
class NetworkHttpClient final : public HttpClient {
public:
    // Which redirects the client follows. Requests that carry credentials
    // must not follow a redirect to another origin (scheme, host and port):
    // their headers would go along.
    enum class Redirects { sameOrigin, anyOrigin };

    explicit NetworkHttpClient(Redirects redirects = Redirects::anyOrigin,
                               std::chrono::milliseconds idleTimeout = defaultIdleTimeout);
    ~NetworkHttpClient() override;

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override;
    void close() override;

private:
    static void _endWithTheApplication();

    std::unique_ptr<QNetworkAccessManager> _manager;
    Redirects _redirects;
};
