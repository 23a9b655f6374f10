#pragma once

#include "api/http_client.h"

class QNetworkAccessManager;

// The HTTP layer over Qt's network access manager. It follows the manager's
// own defaults for connection reuse, redirects and time-outs.
class NetworkHttpClient final : public HttpClient {
public:
    NetworkHttpClient();
    ~NetworkHttpClient() override;

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override;
    void close() override;

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
};
