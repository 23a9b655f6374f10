#pragma once

#include "api/http_client.h"

class DataUsage;

// An HTTP client that counts every request and answer body passing through it
// as data usage: media when its media flag is set or the path names media,
// messages otherwise. Request bodies count once the answer's head has arrived;
// answer bodies count chunk by chunk as the caller reads them.
class CountingClient final : public HttpClient {
public:
    CountingClient(std::unique_ptr<HttpClient> inner, bool media, DataUsage &usage);

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override;
    void close() override;

private:
    // Whether a URL path names media: attachments, avatars or files.
    static bool _isMedia(const QString &path);

    std::unique_ptr<HttpClient> _inner;
    bool _media;
    DataUsage &_usage;
};
