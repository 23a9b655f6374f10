/*
 * Runs the network HTTP client against a loopback service to check how answers stream in and how
 * requests end when something goes wrong. The fixture's routes give a slow trickle, a body in
 * pieces and an empty upload answer, and single tests add delays to them. Failures must surface as
 * HttpTransportError, whether the server falls silent or the client object goes away. The last
 * test needs a process of its own, because there the application object itself has to end.
 */
#include "api/network_http_client.h"
#include "build_paths.h"
#include "run_task.h"
#include "service_fixture.h"

#include <QElapsedTimer>
#include <QProcess>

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
            // Chunked transfer sends no length ahead, which is why the answer's head has no
            // contentLength in the tests.
            answer.chunked = true;
            answer.pieceSize = 1000;
            answer.piecePause = 10ms;
            return answer;
        });
        service.route("PUT", QStringLiteral("/upload"), [](const ServiceRequest &) {
            return ServiceResponse::bytes(204, "text/plain", {});
        });
    }

    HttpRequest download() const {
        return HttpRequest{.method = "GET", .url = QUrl(service.baseUrl() + QStringLiteral("/download"))};
    }
    HttpRequest upload() const {
        return HttpRequest{.method = "PUT",
                           .url = QUrl(service.baseUrl() + QStringLiteral("/upload")),
                           .body = QByteArray(100, 'u')};
    }
    // Two downloads and two uploads wait this long for their answers.
    void delayAnswers(std::chrono::milliseconds delay) {
        service.delayNext("GET", QStringLiteral("/download"), delay, 2);
        service.delayNext("PUT", QStringLiteral("/upload"), delay, 2);
    }
};

TEST_F(NetworkHttpClientTest, AStreamedAnswerArrivesInPieces) {
    NetworkHttpClient client;
    auto answer = runTask(client.send(download()));
    EXPECT_EQ(answer->status(), 200);
    EXPECT_EQ(answer->head().contentLength, std::nullopt);
    int pieces = 0;
    qint64 total = 0;
    // The loop ends at the empty optional that marks the end of the body. The number of pieces is
    // only checked to be more than one, as the network may join some of the five.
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
    // The head has arrived but the body is still to be read. Reading on must fail rather than wait
    // for bytes that no client will deliver.
    client.reset();
    EXPECT_THROW(runTask(answer->readAll(1 << 20), 5s), HttpTransportError);
}

TEST_F(NetworkHttpClientTest, ARequestWithoutAByteForItsIdleTimeFailsWhileATrickleGoesOn) {
    NetworkHttpClient client(NetworkHttpClient::Redirects::anyOrigin, 300ms);
    // The delay is longer than the 10 s that runTask waits, so only the client's idle limit of 300
    // ms can end the request in time.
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
        // The head and the first 100 bytes arrive at once, so send succeeds; the pause before the
        // second piece is what breaks the read.
        answer.piecePause = 20s;
        return answer;
    });
    auto stalled = runTask(client.send(HttpRequest{.method = "GET", .url = QUrl(service.baseUrl() + "/stall")}));
    EXPECT_THROW(runTask(stalled->readAll(1 << 20), 10s), HttpTransportError);

    // The trickle takes about 600 ms, twice the idle limit, but its gaps are only 60 ms. It passes
    // because the limit starts again with the bytes that arrive and does not cap the whole
    // request.
    auto trickle = runTask(client.send(HttpRequest{.method = "GET", .url = QUrl(service.baseUrl() + "/trickle")}));
    EXPECT_EQ(runTask(trickle->readAll(1 << 20), 10s).size(), 600);
}

// The client goes while requests wait for their answers: every waiting request
// ends at once.
TEST_F(NetworkHttpClientTest, RequestsUnderWayEndWhenTheirClientGoes) {
    delayAnswers(20s);
    auto client = std::make_unique<NetworkHttpClient>();
    std::vector<QCoro::Task<std::unique_ptr<HttpResponse>>> waiting;
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(client->send(download()));
        waiting.push_back(client->send(upload()));
    }
    // The client may go only after the service has seen all four requests; otherwise some would
    // end before they were really waiting for an answer.
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() == 4; }));
    client.reset();
    for (auto &request : waiting)
        EXPECT_THROW(runTask(std::move(request), 1s), HttpTransportError);
}

// The application's core lives until the process ends, past the application
// object. Requests still waiting then end as the application ends, and nothing
// of them stays behind: the leak check of the sanitizer build would end the
// program with an error.
TEST_F(NetworkHttpClientTest, RequestsOfAClientThatOutlivesTheApplicationEndWithIt) {
    delayAnswers(20s);
    QProcess program;
    // Error output joins the standard output, so a sanitizer report shows up in the log printed
    // with a failed expectation.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(inBuildFolder(QStringLiteral(CLIENT_OUTLIVING_APPLICATION)), {service.baseUrl()});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() == 4; }));
    // The program reads the closed channel as the end of its input and quits its event loop.
    // Closing it earlier could end the program before its two downloads and two uploads are under
    // way.
    program.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20s));
    const QString log = QString::fromLocal8Bit(program.readAll());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
    // The program prints this line after its application is gone but before it frees its client,
    // so the count proves that the application's end finished the requests.
    EXPECT_TRUE(log.contains(QStringLiteral("ended with the application: 4 of 4"))) << log.toStdString();
}

} // namespace
