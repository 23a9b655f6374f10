// The realtime channel over a real WebSocket against the loopback service. The
// channel's timers run on virtual time, so reconnections need no real waiting.
#include "api/api_client.h"
#include "api/realtime.h"
#include "fake_clock.h"
#include "loopback_service.h"
#include "realtime_hub.h"
#include "run_task.h"
#include "state/data_usage.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Two kinds of waiting alternate here: waitUntil() for what really travels over the loopback
// connection, and clock.advance() for the channel's delays and deadlines. Advancing before the
// network has caught up would find no timer to fire, so tests first wait for the state they build
// on.
class RealtimeServiceTest : public ::testing::Test {
protected:
    RealtimeServiceTest() {
        EXPECT_TRUE(service.listen());
        userId = service.createUser(QStringLiteral("alice"));
        token = service.createToken(userId);
    }

    ~RealtimeServiceTest() override {
        // The channel has to go first, as it would otherwise hold its connection open while the
        // next line waits for none.
        channel.reset();
        // The service lets go of its sockets once it saw them close.
        EXPECT_TRUE(waitUntil([this] { return hub().openConnections() == 0; }));
    }

    RealtimeHub &hub() { return service.realtime(); }

    // Starts a channel whose reports land in the fixture's lists. It returns before the connection
    // is made, so callers wait for ready or a rejection.
    void open(const QString &withToken) {
        channel = std::make_unique<Realtime>(
            ApiClient(service.baseUrl()).wsUrl(), withToken,
            [this](const QString &type, const Json &data) { events.emplace_back(type, data); },
            [this](bool ready) { statuses.push_back(ready); }, [this] { ++rejections; }, clock, usage);
        channel->connect();
    }

    int readyCount() const { return static_cast<int>(std::count(statuses.begin(), statuses.end(), true)); }
    int failureCount() const { return static_cast<int>(std::count(statuses.begin(), statuses.end(), false)); }
    // Waits for both ends: the channel reported ready this many times, and the service holds
    // exactly one connection of the user, so a replaced one must be gone too.
    bool waitForReady(int count) {
        return waitUntil([this, count] { return readyCount() == count && hub().connectionCount(userId) == 1; });
    }

    LoopbackService service;
    qint64 userId = 0;
    QString token;
    FakeClock clock;
    DataUsage usage{clock};
    std::vector<std::pair<QString, Json>> events;
    std::vector<bool> statuses;
    int rejections = 0;
    // Declared last and so destroyed first, before the clock, the usage counter and the lists it
    // reports to.
    std::unique_ptr<Realtime> channel;
};

TEST_F(RealtimeServiceTest, AuthenticatesGetsReadyAndReceivesEventsInOrder) {
    open(token);
    ASSERT_TRUE(waitForReady(1));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, QStringLiteral("ready"));
    EXPECT_EQ(events[0].second, (Json{{"user_id", userId}}));

    const auto other = service.createUser(QStringLiteral("bob"));
    for (int index = 1; index <= 50; ++index) {
        hub().push(userId, QStringLiteral("message"), Json{{"id", index}});
        // The other user's events carry negative ids, so one delivered to the wrong user would
        // upset the count and the comparison below.
        hub().push(other, QStringLiteral("message"), Json{{"id", -index}});
    }
    hub().pushToAll(QStringLiteral("presence"));
    // One ready, fifty messages and one presence make 52.
    ASSERT_TRUE(waitUntil([this] { return events.size() == 52; }));
    // Ready sits at index 0, so the message with id n is expected at index n.
    for (int index = 1; index <= 50; ++index)
        EXPECT_EQ(events[index].second, (Json{{"id", index}}));
    EXPECT_EQ(events.back(), (std::pair<QString, Json>{QStringLiteral("presence"), nullptr}));

    const Json typing = {{"type", "typing"}, {"conversation_id", 3}, {"activity", "recording"}};
    channel->send(typing);
    ASSERT_TRUE(waitUntil([this] { return !hub().received().empty(); }));
    EXPECT_EQ(hub().received()[0].userId, userId);
    EXPECT_EQ(hub().received()[0].frame, typing);
    // The frame's own length and nothing more: the token sent earlier is not counted.
    EXPECT_EQ(usage.sent(DataKind::messages), static_cast<qint64>(typing.dump().size()));
    // A rough lower bound of 1040 for the 52 frames received.
    EXPECT_GT(usage.received(DataKind::messages), 52 * 20);
}

TEST_F(RealtimeServiceTest, ARejectedTokenClosesTheChannelForGood) {
    open(QStringLiteral("not-a-token"));
    ASSERT_TRUE(waitUntil([this] { return rejections == 1; }));
    // A rejection is neither ready nor a failure, so no status is reported.
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(events.empty());
    // No retry is waiting; the wake and the hour that follow must not bring one about.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    channel->wake();
    clock.advance(1h);
    EXPECT_EQ(hub().acceptedTotal(), 1);
}

TEST_F(RealtimeServiceTest, ALostConnectionIsRestoredAndReadyAgain) {
    struct Case {
        const char *name;
        // How the service ends the user's connection in this case.
        std::function<void(RealtimeHub &, qint64)> breakOff;
    };
    const std::vector<Case> cases = {
        {"dropped", [](RealtimeHub &hub, qint64 user) { hub.dropConnections(user); }},
        {"closed normally", [](RealtimeHub &hub, qint64 user) { hub.closeConnections(user, 1000); }},
        {"closed on a service error", [](RealtimeHub &hub, qint64 user) { hub.closeConnections(user, 1011); }},
    };
    open(token);
    ASSERT_TRUE(waitForReady(1));
    int ready = 1;
    // All cases run on one channel in turn, so each also starts from the state the previous
    // reconnect left.
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        const auto failures = failureCount();
        item.breakOff(hub(), userId);
        ASSERT_TRUE(waitUntil([&] { return failureCount() == failures + 1; }));
        // Stays at 1 second in the second and third case only because each ready reset the delay;
        // otherwise it would be 2 and then 4.
        EXPECT_EQ(clock.nextDue(), 1s);
        clock.advance(1s);
        ASSERT_TRUE(waitForReady(++ready));
        EXPECT_EQ(events.back().first, QStringLiteral("ready"));
    }
    // The first connection and one more for each of the three cases.
    EXPECT_EQ(hub().acceptedTotal(), 4);
    EXPECT_EQ(rejections, 0);
}

TEST_F(RealtimeServiceTest, AMissingPongReplacesTheConnection) {
    open(token);
    ASSERT_TRUE(waitForReady(1));

    // Answered: the connection stays.
    const auto before = usage.received(DataKind::messages);
    channel->wake();
    ASSERT_TRUE(waitUntil([&] { return usage.received(DataKind::messages) > before; }));
    // Reaches the wake's 3 second deadline, which the pong must have cancelled.
    clock.advance(3s);
    EXPECT_EQ(hub().acceptedTotal(), 1);

    hub().setAnswerPongs(false);
    channel->wake();
    // With no pong to come, the deadline can be passed at once.
    clock.advance(3s);
    ASSERT_TRUE(waitForReady(2));
    EXPECT_EQ(hub().acceptedTotal(), 2);
    // Replacing a silent connection is not reported as a failure; the channel just reports ready
    // again.
    EXPECT_EQ(failureCount(), 0);
}

TEST_F(RealtimeServiceTest, RefusedConnectionsAreRetriedUntilTheServiceTakesThem) {
    hub().refuseConnectionsFor(1h);
    open(token);
    ASSERT_TRUE(waitUntil([this] { return failureCount() == 1; }));
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([this] { return failureCount() == 2; }));
    // Two failures in a row, so the delay has doubled from 1 to 2 seconds.
    EXPECT_EQ(clock.nextDue(), 2s);

    hub().refuseConnectionsFor(0ms);
    clock.advance(2s);
    ASSERT_TRUE(waitForReady(1));
    EXPECT_EQ(failureCount(), 2);
    // Refused attempts do not count as accepted, so the third attempt is the first one here.
    EXPECT_EQ(hub().acceptedTotal(), 1);
}

TEST_F(RealtimeServiceTest, ARevokedTokenClosesItsConnectionsWith4001) {
    open(token);
    ASSERT_TRUE(waitForReady(1));
    // Another session of the same user keeps its connection.
    const auto otherToken = service.createToken(userId);
    // Has callbacks of its own, so the fixture's lists and counters tell about the first channel
    // alone. Being rejected fails the test.
    Realtime other(ApiClient(service.baseUrl()).wsUrl(), otherToken, [](const QString &, const Json &) {},
                   [](bool) {}, [] { ADD_FAILURE() << "the other session was rejected"; }, clock, usage);
    other.connect();
    // waitForReady() does not fit here, as it wants exactly one connection for the user.
    ASSERT_TRUE(waitUntil([this] { return hub().connectionCount(userId) == 2; }));

    service.revokeToken(token);
    ASSERT_TRUE(waitUntil([this] { return rejections == 1; }));
    EXPECT_EQ(failureCount(), 0);
    // Exactly one of the two connections closes: the one opened with the revoked token.
    ASSERT_TRUE(waitUntil([this] { return hub().connectionCount(userId) == 1; }));
    other.close();
}

TEST_F(RealtimeServiceTest, AnEventLargerThanTheSocketTakesIsNeverDelivered) {
    open(token);
    ASSERT_TRUE(waitForReady(1));
    // A text of 2,097,152 characters. The client gives up on the connection with 1009, the
    // standard close code for a message that is too big.
    hub().push(userId, QStringLiteral("message"), Json{{"text", std::string(2 * 1024 * 1024, 'x')}});
    ASSERT_TRUE(waitUntil([this] { return failureCount() == 1; }));
    // The service hears the close a moment after the client gave up.
    EXPECT_TRUE(waitUntil([this] { return hub().closeCodes() == std::vector<int>{1009}; }));
    clock.advance(1s);
    ASSERT_TRUE(waitForReady(2));
    hub().push(userId, QStringLiteral("message"), Json{{"text", "small"}});
    // The last event is the second ready until the small message comes in.
    ASSERT_TRUE(waitUntil([this] { return events.back().first == QStringLiteral("message"); }));
    EXPECT_EQ(events.back().second, (Json{{"text", "small"}}));
    // One message in the whole run, so no part of the large one came through before or after the
    // reconnect.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto &event) { return event.first == "message"; }),
              1);
}

// A WebSocket peer written by hand, to see the frames exactly as the client
// puts them on the wire.
class RawWebSocketPeer {
public:
    // One frame after unmasking: the opcode is the low four bits of the first byte.
    struct Frame {
        int opcode = 0;
        QByteArray payload;
    };

    // Listens on a free port picked by the system, which address() then reads. The server owns the
    // accepted socket; a second client would take the first one's place in _socket.
    RawWebSocketPeer() {
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            _socket = _server.nextPendingConnection();
            QObject::connect(_socket, &QTcpSocket::readyRead, [this] { read(); });
            QObject::connect(_socket, &QTcpSocket::disconnected, [this] { ended = true; });
        });
    }

    QString address() const { return QStringLiteral("ws://127.0.0.1:%1/api/ws").arg(_server.serverPort()); }

    std::vector<Frame> frames;
    bool ended = false;

private:
    // Bytes may arrive in pieces or several frames at once, so everything is gathered in _input
    // and only complete parts are taken off its front.
    void read() {
        _input += _socket->readAll();
        if (!_upgraded) {
            // The request head ends at the first blank line; until that is there, wait for more.
            const auto end = _input.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const auto head = _input.left(end);
            // Drops the head with its four separator bytes and keeps any frame bytes that came
            // along with it.
            _input.remove(0, end + 4);
            const auto keyAt = head.indexOf("Sec-WebSocket-Key:");
            // 18 is the length of "Sec-WebSocket-Key:", so this takes the rest of that header line
            // without the blanks around it.
            const auto key = head.mid(keyAt + 18, head.indexOf("\r\n", keyAt) - keyAt - 18).trimmed();
            // The answer the WebSocket handshake prescribes: SHA-1 over the key and this fixed
            // text, in Base64. With any other value the client would refuse the connection.
            const auto accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                         QCryptographicHash::Sha1).toBase64();
            _socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
            // Carries on into the frame loop, since no further readyRead need come for bytes
            // already in the buffer.
            _upgraded = true;
        }
        // Client frames are masked; lengths here stay below 126.
        while (_input.size() >= 6) {
            // The top bit of the second byte is the mask flag, the other seven the length. Four
            // mask bytes follow, so the payload starts at byte 6.
            const auto length = qsizetype(quint8(_input[1]) & 0x7f);
            // An incomplete frame stays in the buffer until more arrives. 126 and 127 announce a
            // longer length field, which is not read here.
            if (length >= 126 || _input.size() < 6 + length)
                return;
            Frame frame{quint8(_input[0]) & 0x0f, _input.mid(6, length)};
            // Each byte is XORed with one of the four mask bytes in turn: payload byte 5 uses
            // _input[3], as 5 % 4 is 1.
            for (qsizetype index = 0; index < length; ++index)
                frame.payload[index] = char(frame.payload[index] ^ _input[2 + index % 4]);
            frames.push_back(frame);
            // Takes off the whole frame. An auth frame of 31 payload bytes removes 37, and the
            // next frame then starts at byte 0.
            _input.remove(0, 6 + length);
        }
    }

    QTcpServer _server;
    QTcpSocket *_socket = nullptr;
    QByteArray _input;
    // Splits the stream in two: HTTP until the answer is written, frames from then on.
    bool _upgraded = false;
};

TEST(RealtimeCloseTest, ClosingSendsNoCloseCodeOfItsOwn) {
    RawWebSocketPeer peer;
    FakeClock clock;
    DataUsage usage{clock};
    Realtime channel(peer.address(), QStringLiteral("token"), [](const QString &, const Json &) {}, [](bool) {},
                     [] {}, clock, usage);
    channel.connect();
    ASSERT_TRUE(waitUntil([&] { return !peer.frames.empty(); }));
    // 0x1 marks a text frame; the first one carries the token.
    EXPECT_EQ(peer.frames[0].opcode, 0x1);
    EXPECT_EQ(parseJson(peer.frames[0].payload).at("type"), "auth");

    channel.close();
    // The connection has ended, so every frame the client sent is in the list.
    ASSERT_TRUE(waitUntil([&] { return peer.ended; }));
    for (const auto &frame : peer.frames) {
        // 0x8 marks a close frame. A close code takes the first two bytes of its payload, so a
        // shorter payload has none. Ending without a close frame passes too.
        if (frame.opcode == 0x8) {
            EXPECT_LT(frame.payload.size(), 2) << "a close frame with a code";
        }
    }
}

} // namespace
