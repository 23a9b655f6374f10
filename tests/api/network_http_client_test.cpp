#include "api/network_http_client.h"
#include "run_task.h"
#include "service_fixture.h"

using namespace std::chrono_literals;

namespace {

class NetworkHttpClientTest : public ServiceTest {
protected:
    NetworkHttpClientTest() {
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

} // namespace
