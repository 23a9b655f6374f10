#include "api/network_http_client.h"
#include "run_task.h"
#include "service_fixture.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

class NetworkHttpClientTest : public ServiceTest {
protected:
    NetworkHttpClientTest() {
        // Pieces that keep coming, 60 ms apart, for about 600 ms in all.
        service.route("GET", QStringLiteral("/trickle"), [](const ServiceRequest &) {
            auto answer = ServiceResponse::bytes(200, "application/octet-stream", QByteArray(600, 't'));
            answer.chunked = true;
            answer.pieceSize = 60;
            answer.piecePause = 60ms;
            return answer;
        });
        service.route("GET", QStringLiteral("/download"), [](const ServiceRequest &) {
            auto answer = ServiceResponse::bytes(200, "application/octet-stream", QByteArray(5000, 'd'));
            answer.chunked = true;
            answer.pieceSize = 1000;
            answer.piecePause = 10ms;
            return answer;
        });
    }

    HttpRequest download() const {
        return HttpRequest{.method = "GET", .url = QUrl(service.baseUrl() + QStringLiteral("/download"))};
    }
};

TEST_F(NetworkHttpClientTest, AStreamedAnswerArrivesInPieces) {
    NetworkHttpClient client;
    auto answer = runTask(client.send(download()));
    EXPECT_EQ(answer->status(), 200);
    EXPECT_EQ(answer->head().contentLength, std::nullopt);
    int pieces = 0;
    qint64 total = 0;
    while (const auto piece = runTask(answer->readChunk())) {
        ++pieces;
        total += piece->size();
    }
    EXPECT_EQ(total, 5000);
    EXPECT_GT(pieces, 1);
}

TEST_F(NetworkHttpClientTest, AnAnswerThatOutlivesItsClientFails) {
    auto client = std::make_unique<NetworkHttpClient>();
    auto answer = runTask(client->send(download()));
    client.reset();
    EXPECT_THROW(runTask(answer->readAll(1 << 20), 5s), HttpTransportError);
}

TEST_F(NetworkHttpClientTest, ARequestWithoutAByteForItsIdleTimeFailsWhileATrickleGoesOn) {
    NetworkHttpClient client(NetworkHttpClient::Redirects::anyOrigin, 300ms);
    service.delayNext("GET", QStringLiteral("/download"), 20s);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(runTask(client.send(download()), 10s), HttpTransportError);
    EXPECT_LT(elapsed.elapsed(), 5000);

    // A body stalls after its head.
    service.route("GET", QStringLiteral("/stall"), [](const ServiceRequest &) {
        auto answer = ServiceResponse::bytes(200, "application/octet-stream", QByteArray(200, 's'));
        answer.chunked = true;
        answer.pieceSize = 100;
        answer.piecePause = 20s;
        return answer;
    });
    auto stalled = runTask(client.send(HttpRequest{.method = "GET", .url = QUrl(service.baseUrl() + "/stall")}));
    EXPECT_THROW(runTask(stalled->readAll(1 << 20), 10s), HttpTransportError);

    auto trickle = runTask(client.send(HttpRequest{.method = "GET", .url = QUrl(service.baseUrl() + "/trickle")}));
    EXPECT_EQ(runTask(trickle->readAll(1 << 20), 10s).size(), 600);
}

} // namespace
