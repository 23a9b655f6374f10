/*
 * Checks that the bytes of HTTP requests and answers land under the right kind in a DataUsage.
 * Requests pass through a real network client to the fixture's loopback service, and the fixture's
 * single usage object takes the counts. These are running totals, so later expectations in a test
 * include what earlier requests added. The sent side is counted by the time an answer's head is
 * there, the received side only as the body is read.
 */
#include "api/api_client.h"
#include "api/counting_client.h"
#include "api/network_http_client.h"
#include "fake_clock.h"
#include "run_task.h"
#include "service_fixture.h"
#include "state/data_usage.h"

#include <QBuffer>

using namespace std::chrono_literals;

namespace {

class CountingClientTest : public ServiceTest {
protected:
    CountingClientTest() {
        service.route("GET", QStringLiteral("/api/users/{id}/avatar"), [](const ServiceRequest &) {
            return ServiceResponse::bytes(200, "image/png", QByteArray(3000, 'p'));
        });
        // The answer comes as four pieces of 1000 bytes with pauses between them, so a test can
        // look at the counts while part of the body is still to come. X-Received tells how many
        // body bytes reached the service.
        service.route("PUT", QStringLiteral("/upload"), [](const ServiceRequest &request) {
            auto answer = ServiceResponse::bytes(200, "application/octet-stream", QByteArray(4000, 'a'));
            answer.pieceSize = 1000;
            answer.piecePause = 20ms;
            answer.headers.append({"X-Received", QByteArray::number(request.body.size())});
            return answer;
        });
    }

    std::unique_ptr<HttpClient> counting(bool media) {
        return std::make_unique<CountingClient>(std::make_unique<NetworkHttpClient>(), media, usage);
    }

    HttpRequest request(const QByteArray &method, const QString &path) const {
        return HttpRequest{.method = method, .url = QUrl(service.baseUrl() + path),
                           .headers = {{"Authorization", "Bearer " + token.toUtf8()}}};
    }

    using Counts = std::array<qint64, 2>;
    // Sent and received bytes of a kind.
    Counts counted(DataKind kind) const { return {usage.sent(kind), usage.received(kind)}; }

    // Must stay above usage, which is built from it: members are initialized in the order of their
    // declaration.
    FakeClock clock;
    DataUsage usage{clock};
};

TEST_F(CountingClientTest, TheServicePathDecidesTheKind) {
    ApiClient client(service.baseUrl(), usage);
    client.token = token;
    // The size is taken by dumping the parsed answer again, so it matches the received bytes only
    // while the service writes its JSON in the same form as dumpJson.
    const auto meSize = static_cast<qint64>(dumpJson(runTask(client.get(QStringLiteral("/api/me")))).size());
    EXPECT_EQ(counted(DataKind::messages), (Counts{0, meSize}));
    EXPECT_EQ(counted(DataKind::media), (Counts{0, 0}));

    const Json body{{"ids", {1, 2, 3}}};
    service.failNext("POST", QStringLiteral("/api/files/purge"), ServiceResponse::empty(204));
    runTask(client.post(QStringLiteral("/api/files/purge"), body));
    EXPECT_EQ(counted(DataKind::media), (Counts{static_cast<qint64>(dumpJson(body).size()), 0}));

    auto serviceClient = counting(false);
    auto avatar = runTask(serviceClient->send(request("GET", QStringLiteral("/api/users/7/avatar"))));
    runTask(avatar->readAll(1 << 20));
    // The sent bytes are still those of the purge request; the avatar adds only its 3000 received
    // bytes.
    EXPECT_EQ(counted(DataKind::media), (Counts{static_cast<qint64>(dumpJson(body).size()), 3000}));
    EXPECT_EQ(counted(DataKind::messages), (Counts{0, meSize}));
    EXPECT_EQ(counted(DataKind::calls), (Counts{0, 0}));
}

TEST_F(CountingClientTest, TheMediaFlagCountsEverythingAsMedia) {
    auto storageClient = counting(true);
    auto answer = runTask(storageClient->send(request("GET", QStringLiteral("/api/me"))));
    const auto body = runTask(answer->readAll(1 << 20));
    EXPECT_EQ(counted(DataKind::media), (Counts{0, body.size()}));
    EXPECT_EQ(counted(DataKind::messages), (Counts{0, 0}));
}

TEST_F(CountingClientTest, ARequestWithoutAnAnswerCountsNothing) {
    service.dropNext("PUT", QStringLiteral("/upload"), -1);
    auto dropped = request("PUT", QStringLiteral("/upload"));
    dropped.body = QByteArray(500, 'b');
    EXPECT_THROW(runTask(counting(false)->send(std::move(dropped))), HttpTransportError);
    // The 500 body bytes are not counted either, and no timer is left pending on the clock.
    EXPECT_EQ(counted(DataKind::messages), (Counts{0, 0}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(CountingClientTest, AStreamedUploadCountsItsDeclaredLengthAndTheAnswerAsItIsRead) {
    auto upload = request("PUT", QStringLiteral("/upload"));
    auto source = std::make_shared<QBuffer>();
    source->setData(QByteArray(2500, 's'));
    source->open(QIODevice::ReadOnly);
    upload.bodyStream = source;
    upload.contentLength = 2500;
    upload.headers.append({QByteArray("Content-Type"), QByteArray("application/octet-stream")});

    auto client = counting(false);
    auto answer = runTask(client->send(std::move(upload)));
    EXPECT_EQ(answer->head().header("X-Received"), "2500");
    EXPECT_EQ(answer->head().contentLength, 4000);
    EXPECT_EQ(counted(DataKind::messages), (Counts{2500, 0}));

    const auto first = runTask(answer->readChunk());
    ASSERT_TRUE(first.has_value());
    // The chunk's own size is compared instead of 1000, as the network may join or split the
    // service's pieces.
    EXPECT_EQ(counted(DataKind::messages), (Counts{2500, first->size()}));
    runTask(answer->readAll(1 << 20));
    // readAll takes only what the first chunk left, so the total is 4000 and no byte is counted
    // twice.
    EXPECT_EQ(counted(DataKind::messages), (Counts{2500, 4000}));
    EXPECT_EQ(runTask(answer->readChunk()), std::nullopt);
}

} // namespace
