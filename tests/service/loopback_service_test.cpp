/*
 * Drives a real LoopbackService over local sockets and checks what comes back on the wire and what
 * the request log holds. The fixture starts a service with an echo route, an open route, one user
 * and a token, and exchange sends raw bytes to it. The last test builds its own services instead,
 * because it destroys each one while a client is still connected. Client and service share one
 * thread, so nothing moves unless waitUntil runs the event loop.
 */
#include "loopback_service.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class LoopbackServiceTest : public ::testing::Test {
protected:
    LoopbackServiceTest() {
        EXPECT_TRUE(service.listen());
        service.route("POST", QStringLiteral("/api/echo/{id}"), [](const ServiceRequest &request) {
            Json echo = Json::object();
            echo["id"] = toStdString(request.params.at(QStringLiteral("id")));
            // The route has the default token access, so a user is always set when the handler
            // runs.
            echo["user"] = *request.userId;
            echo["body"] = request.body.toStdString();
            return ServiceResponse::json(200, echo);
        });
        // Open access lets this one answer without a token. It also takes the place of an earlier
        // route with the same method and path.
        service.route("POST", QStringLiteral("/api/auth/login"),
                      [](const ServiceRequest &) { return ServiceResponse::empty(204); },
                      LoopbackService::Access::open);
        userId = service.createUser(QStringLiteral("bob"));
        token = service.createToken(userId).toUtf8();
    }

    // Writes raw bytes on one connection and reads until the answers hold the marker `count` times.
    QByteArray exchange(const QByteArray &raw, const QByteArray &marker, int count) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.port());
        // Written before the connection is up; the socket buffers the bytes and sends them once
        // connected.
        socket.write(raw);
        QByteArray received;
        // The result isn't checked: if the answers don't arrive, the caller's expectations fail on
        // whatever was received. Counting over all the bytes so far also finds a marker that was
        // split between two reads.
        waitUntil([&] {
            received += socket.readAll();
            return received.count(marker) >= count;
        });
        return received;
    }

    LoopbackService service;
    qint64 userId = 0;
    QByteArray token;
};

TEST_F(LoopbackServiceTest, RoutesGetParametersAndTheUserOnOneKeptAliveConnection) {
    // The chunks of 5 and 6 bytes join to the 11 of "hello world". The next request follows
    // directly in the same write, so the reader must stop exactly after the closing zero chunk or
    // the second request is lost.
    const QByteArray chunked = "POST /api/echo/42 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                               "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    const QByteArray sized = "POST /api/echo/7 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                             "\r\nContent-Length: 3\r\n\r\nabc";
    const auto answers = exchange(chunked + sized, "HTTP/1.1 200 OK", 2);
    // The body is compared as text, so the keys must come in the order in which the echo handler
    // set them.
    EXPECT_TRUE(answers.contains(R"({"id":"42","user":)" + QByteArray::number(userId) + R"(,"body":"hello world"})"));
    EXPECT_TRUE(answers.contains(R"({"id":"7","user":)" + QByteArray::number(userId) + R"(,"body":"abc"})"));
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(service.requests()[0].body, "hello world");
}

TEST_F(LoopbackServiceTest, TokensAreCheckedOnApiPathsOnly) {
    // The two requests for /api/nothing show the order of the checks: 401 without a token, 404
    // with one. A known path with the wrong method gives 405. The last two need no token, one by
    // its route's open access and one for lying outside /api/, where the query must not disturb
    // the match.
    const struct {
        QByteArray request;
        QByteArray status;
    } cases[] = {
        {"GET /api/me HTTP/1.1\r\n\r\n", "401"},
        {"GET /api/me HTTP/1.1\r\nAuthorization: Bearer wrong\r\n\r\n", "401"},
        {"GET /api/nothing HTTP/1.1\r\n\r\n", "401"},
        {"GET /api/nothing HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n", "404"},
        {"DELETE /api/me HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n", "405"},
        {"POST /api/auth/login HTTP/1.1\r\n\r\n", "204"},
        {"GET /status?format=json&lang=it HTTP/1.1\r\n\r\n", "200"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.request.toStdString());
        // Waits for the blank line that ends the head, which an answer without a body has as well.
        const auto answer = exchange(item.request, "\r\n\r\n", 1);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + item.status)) << answer.toStdString();
    }
    // Waits for the closing brace instead, since the body may arrive after the head.
    EXPECT_TRUE(exchange(cases[0].request, "}", 1).endsWith(R"({"error":"unauthorized"})"));
}

TEST_F(LoopbackServiceTest, TheRealtimePathUpgradesToAWebSocket) {
    std::vector<QString> heard;
    QPointer<QWebSocket> serverSide;
    service.setRealtimeHandler([&heard, &serverSide](QWebSocket *socket) {
        // The QPointer turns null when the service deletes the socket, which the end of the test
        // waits for.
        serverSide = socket;
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [&heard, socket](const QString &text) {
            heard.push_back(text);
            socket->sendTextMessage(QStringLiteral("echo ") + text);
        });
    });
    QWebSocket client;
    QString answer;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&answer](const QString &text) { answer = text; });
    // The message is sent from the connected signal, because before that the WebSocket can't carry
    // it.
    QObject::connect(&client, &QWebSocket::connected,
                     [&client] { client.sendTextMessage(QStringLiteral(R"({"type":"ping"})")); });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/ws").arg(service.port())));
    ASSERT_TRUE(waitUntil([&] { return !answer.isEmpty(); }));
    EXPECT_EQ(answer, QStringLiteral(R"(echo {"type":"ping"})"));
    EXPECT_EQ(heard, std::vector<QString>{QStringLiteral(R"({"type":"ping"})")});
    // The upgrade is logged once; the messages on the open socket add no requests.
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].path, "/api/ws");
    client.close();
    // The service lets go of a socket once its peer has gone.
    EXPECT_TRUE(waitUntil([&] { return serverSide.isNull(); }));
}

// Whatever the service accepted closes when it goes, at any stage: a
// connection between two requests, a WebSocket handshake the WebSocket server
// has not read yet, and an open realtime connection.
TEST(LoopbackServiceSockets, EverySocketItAcceptedClosesWhenTheServiceGoes) {
    const QByteArray upgrade = "GET /api/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\n\r\n";
    const struct {
        const char *stage;
        QByteArray request;
        // Runs the event loop until the connection is at its stage.
        std::function<bool(LoopbackService &, QTcpSocket &)> reach;
    } cases[] = {
        {"between requests", "GET /status HTTP/1.1\r\n\r\n",
         [](LoopbackService &, QTcpSocket &client) {
             // peek leaves the bytes in the socket, so each turn of the loop looks at the start of
             // the answer again. The connection is kept alive after it, so only the service's end
             // can close it.
             return waitUntil([&] { return client.peek(64).startsWith("HTTP/1.1 200"); });
         }},
        {"unread handshake", upgrade,
         [](LoopbackService &service, QTcpSocket &) {
             // Checked after every turn of the loop: the WebSocket server reads
             // the handshake on a later turn than the one that hands it over.
             return waitUntil([&] { return !service.requestsTo(QStringLiteral("/api/ws")).empty(); });
         }},
        {"open realtime connection", upgrade,
         [](LoopbackService &, QTcpSocket &client) {
             // Status 101 shows that the WebSocket server has read the handshake and accepted it,
             // one stage further than the case before.
             return waitUntil([&] { return client.peek(64).startsWith("HTTP/1.1 101"); });
         }},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.stage);
        // Held by pointer so that it can be destroyed while the client lives on.
        auto service = std::make_unique<LoopbackService>();
        ASSERT_TRUE(service->listen());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, service->port());
        client.write(item.request);
        ASSERT_TRUE(item.reach(*service, client));
        service.reset();
        // The client learns of the close only while the event loop runs. A socket the service
        // failed to close would keep it connected and make this wait fail.
        EXPECT_TRUE(waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    }
}

} // namespace
