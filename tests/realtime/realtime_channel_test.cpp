// The realtime channel's timing and state rules, over scripted sockets and virtual time.
#include "api/realtime.h"
#include "fake_clock.h"
#include "state/data_usage.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the channel did with one socket it opened; the test plays the service.
struct ScriptedSocket {
    // The address the channel passed to the socket factory.
    QUrl address;
    // The channel's own callbacks. A test calls them to play the network, and can still do so
    // after the channel dropped the socket.
    RealtimeSocket::Events events;
    // Texts in the order the channel sent them, the auth frame included.
    std::vector<QString> sent;
    bool destroyed = false;
};

// The socket the channel owns. It shares its record with the fixture, so what was sent and whether
// the socket was destroyed can be read after the channel let go of it.
class ScriptedConnection final : public RealtimeSocket {
public:
    explicit ScriptedConnection(std::shared_ptr<ScriptedSocket> record) : _record(std::move(record)) {}
    ~ScriptedConnection() override { _record->destroyed = true; }
    void sendText(const QString &text) override { _record->sent.push_back(text); }

private:
    std::shared_ptr<ScriptedSocket> _record;
};

// Channels are locals of the tests, so they are destroyed before the clock, the usage counter and
// the lists that their callbacks write to.
class RealtimeChannelTest : public ::testing::Test {
protected:
    // Builds the channel without connecting it. Its socket factory adds a record to sockets for
    // each attempt, so the size of that list is the number of connection attempts so far.
    std::unique_ptr<Realtime> makeChannel(const QString &address = QStringLiteral("ws://127.0.0.1:9/api/ws")) {
        return std::make_unique<Realtime>(
            address, QStringLiteral("secret-token"),
            [this](const QString &type, const Json &data) { events.emplace_back(type, data); },
            [this](bool ready) { statuses.push_back(ready); },
            [this] {
                // Counted before the hook runs, because the hook may destroy the channel that is
                // calling.
                ++rejections;
                if (afterRejection)
                    afterRejection();
            },
            clock, usage,
            [this](const QUrl &url, RealtimeSocket::Events socketEvents) -> std::unique_ptr<RealtimeSocket> {
                auto record = std::make_shared<ScriptedSocket>(ScriptedSocket{url, std::move(socketEvents)});
                sockets.push_back(record);
                return std::make_unique<ScriptedConnection>(record);
            });
    }

    // A channel whose first connection the service accepted.
    std::unique_ptr<Realtime> readyChannel() {
        // Afterwards there is one socket, statuses holds one true, events holds the ready event,
        // and the socket has sent its auth frame. Tests count on from there.
        auto channel = makeChannel();
        channel->connect();
        becomeReady();
        return channel;
    }

    // Needs at least one connection attempt before it; on an empty list back() is undefined.
    ScriptedSocket &latest() { return *sockets.back(); }
    // The latest socket opens and the service accepts it.
    void becomeReady(const Json &data = nullptr) {
        // Opening alone makes the channel send its token; it takes the ready frame to make it
        // report true.
        latest().events.opened();
        Json frame = {{"type", "ready"}, {"data", data}};
        latest().events.text(QString::fromStdString(frame.dump()));
    }
    // Tells a replaced socket from one that leaked: after any reconnect this should still be 1.
    std::size_t liveSockets() const {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto &socket) { return !socket->destroyed; });
    }

    FakeClock clock;
    // Built from the clock, so it has to be declared after it.
    DataUsage usage{clock};
    std::vector<std::shared_ptr<ScriptedSocket>> sockets;
    std::vector<std::pair<QString, Json>> events;
    // True for a ready connection, false for a failed one, in the order reported.
    std::vector<bool> statuses;
    int rejections = 0;
    // Empty unless a test sets it; runs inside the channel's rejection callback.
    std::function<void()> afterRejection;
};

TEST_F(RealtimeChannelTest, ConnectsOnlyWhenAskedAndAuthenticatesFirst) {
    auto channel = makeChannel();
    EXPECT_TRUE(sockets.empty());
    channel->connect();
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(latest().address, QUrl(QStringLiteral("ws://127.0.0.1:9/api/ws")));
    // The token must wait until the socket reports that it is open.
    EXPECT_TRUE(latest().sent.empty());

    latest().events.opened();
    ASSERT_EQ(latest().sent.size(), 1u);
    EXPECT_EQ(latest().sent[0], QStringLiteral(R"({"type":"auth","token":"secret-token"})"));
    // The token frame is not data usage.
    EXPECT_EQ(usage.sent(DataKind::messages), 0);
}

TEST_F(RealtimeChannelTest, ReconnectsAfterADoublingDelayCappedAt30Seconds) {
    auto channel = makeChannel();
    channel->connect();
    // The delay doubles from 1 to 16 seconds; the next step would be 32 and is held at 30 from
    // then on.
    for (const auto delay : {1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}) {
        SCOPED_TRACE(delay.count());
        const auto before = sockets.size();
        latest().events.failed();
        // One millisecond short of the delay nothing may happen, and the last millisecond must
        // open exactly one socket.
        clock.advance(delay - 1ms);
        EXPECT_EQ(sockets.size(), before);
        clock.advance(1ms);
        EXPECT_EQ(sockets.size(), before + 1);
    }
    // One report for each of the eight failures, and no true, since no attempt got as far as
    // ready.
    EXPECT_EQ(statuses, std::vector<bool>(8, false));
    // Nine sockets were opened in all; the eight failed ones must have been destroyed.
    EXPECT_EQ(liveSockets(), 1u);
}

TEST_F(RealtimeChannelTest, ReadyResetsTheBackoffAndReachesBothCallbacks) {
    auto channel = makeChannel();
    channel->connect();
    for (int failure = 0; failure < 4; ++failure) {
        latest().events.failed();
        // Jumps exactly to the pending retry: 1, 2, 4, then 8 seconds. Without a reset the next
        // delay would be 16.
        clock.advance(*clock.nextDue());
    }
    const Json data = {{"user_id", 7}};
    becomeReady(data);
    EXPECT_EQ(statuses.back(), true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, QStringLiteral("ready"));
    EXPECT_EQ(events[0].second, data);

    // Any close code but 4001 is a failure like any other: 1 second again.
    latest().events.closed(1011);
    EXPECT_EQ(statuses.back(), false);
    const auto before = sockets.size();
    // One second suffices only because ready put the delay back to its start.
    clock.advance(1s);
    EXPECT_EQ(sockets.size(), before + 1);
}

TEST_F(RealtimeChannelTest, FailureReportsOfOneSocketScheduleOneRetry) {
    auto channel = makeChannel();
    channel->connect();
    // A second owner of the record keeps its callbacks callable after the channel replaced the
    // socket.
    auto first = sockets.front();
    first->events.failed();
    // Late reports of the socket that was torn down are not heard.
    first->events.closed(1006);
    first->events.text(QStringLiteral(R"({"type":"message","data":1})"));
    EXPECT_TRUE(first->destroyed);
    EXPECT_EQ(statuses, std::vector<bool>{false});
    EXPECT_TRUE(events.empty());
    clock.advance(1s);
    EXPECT_EQ(sockets.size(), 2u);
    // A second scheduled retry would show up in this hour. The new attempt has neither opened nor
    // failed, and it is left waiting.
    clock.advance(1h);
    EXPECT_EQ(sockets.size(), 2u);
}

TEST_F(RealtimeChannelTest, PingsEvery25SecondsAndReconnectsAtOnceWithoutAPong) {
    auto channel = readyChannel();
    const auto ping = QStringLiteral(R"({"type":"ping"})");

    clock.advance(25s);
    EXPECT_EQ(latest().sent.back(), ping);
    latest().events.text(QStringLiteral(R"({"type":"pong"})"));
    clock.advance(25s);
    // Pings at 25 and 50 seconds; the pong between them kept the deadline at 35 seconds from
    // replacing the socket.
    EXPECT_EQ(std::count(latest().sent.begin(), latest().sent.end(), ping), 2);
    EXPECT_EQ(sockets.size(), 1u);

    // No pong: the socket is replaced 10 seconds after the ping, without a status report.
    clock.advance(10s - 1ms);
    EXPECT_EQ(sockets.size(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(sockets.size(), 2u);
    EXPECT_TRUE(sockets[0]->destroyed);
    EXPECT_EQ(statuses, std::vector<bool>{true});
    // A pong is never an event.
    EXPECT_EQ(events.size(), 1u);
    // No pings on a connection that is not ready.
    clock.advance(60s);
    // The new socket was never opened, so not even the token was sent, though two ping intervals
    // have passed.
    EXPECT_TRUE(latest().sent.empty());
}

TEST_F(RealtimeChannelTest, ThePongDeadlineOfTheFirstUnansweredPingStands) {
    auto channel = readyChannel();
    // Counted from ready, the ping at 25 seconds sets the deadline at 35. The wake must not
    // shorten it to 28: at 34 seconds the socket still stands, at 35 it is replaced.
    clock.advance(25s);
    channel->wake(); // 8 s left of the 10 s deadline; the 3 s one does not replace it
    clock.advance(9s);
    EXPECT_EQ(sockets.size(), 1u);
    clock.advance(1s);
    EXPECT_EQ(sockets.size(), 2u);
}

TEST_F(RealtimeChannelTest, WakeChecksAReadyConnectionWithinThreeSeconds) {
    auto channel = readyChannel();
    // Well before the regular ping at 25 seconds, so the ping seen next comes from wake().
    clock.advance(5s);
    channel->wake();
    EXPECT_EQ(latest().sent.back(), QStringLiteral(R"({"type":"ping"})"));
    clock.advance(3s - 1ms);
    EXPECT_EQ(sockets.size(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(sockets.size(), 2u);

    // Answered in time, the connection stays.
    becomeReady();
    channel->wake();
    latest().events.text(QStringLiteral(R"({"type":"pong"})"));
    // Long past the 3 second deadline, yet short of the next regular ping at 25 seconds, which
    // would need a pong of its own.
    clock.advance(20s);
    EXPECT_EQ(sockets.size(), 2u);
}

TEST_F(RealtimeChannelTest, WakeWhileWaitingReconnectsAtOnceAndResetsTheBackoff) {
    auto channel = makeChannel();
    channel->connect();
    // Six failures use up the delays 1, 2, 4, 8, 16 and 30, so the seventh below waits the full 30
    // seconds.
    for (int failure = 0; failure < 6; ++failure) {
        latest().events.failed();
        clock.advance(*clock.nextDue());
    }
    latest().events.failed();
    ASSERT_EQ(clock.nextDue(), 30s);
    const auto before = sockets.size();
    channel->wake();
    EXPECT_EQ(sockets.size(), before + 1);
    // The pending retry must be cancelled, or it would open another socket 30 seconds later.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // While still connecting, wake abandons the attempt for a new one.
    channel->wake();
    EXPECT_EQ(sockets.size(), before + 2);
    EXPECT_EQ(liveSockets(), 1u);
    latest().events.failed();
    // The first failure after a wake waits 1 second again, not 30.
    EXPECT_EQ(clock.nextDue(), 1s);
}

TEST_F(RealtimeChannelTest, CloseCode4001EndsTheChannelForGood) {
    auto channel = makeChannel();
    // The session ends from the rejection callback, and the channel with it.
    afterRejection = [&channel] { channel.reset(); };
    channel->connect();
    latest().events.opened();
    // The channel is destroyed inside this call, by its own rejection callback, so it must not
    // touch its members once that callback returns.
    latest().events.closed(4001);
    EXPECT_EQ(rejections, 1);
    EXPECT_EQ(channel, nullptr);
    // A rejected token is reported through the rejection callback alone, not as a failure too.
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(latest().destroyed);
    // A timer left behind would fire into a channel that no longer exists.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(RealtimeChannelTest, NothingReopensAClosedChannel) {
    auto channel = makeChannel();
    channel->connect();
    latest().events.closed(4001);
    EXPECT_EQ(rejections, 1);
    // After 4001 neither wake() nor an explicit connect() may open a socket again.
    channel->wake();
    channel->connect();
    clock.advance(1h);
    EXPECT_EQ(sockets.size(), 1u);

    // Closed by the application while a retry was pending.
    auto second = makeChannel();
    second->connect();
    latest().events.failed();
    const auto before = sockets.size();
    // Has to cancel the retry that the failure just scheduled, and does so without a status report
    // of its own.
    second->close();
    latest().events.failed();
    second->wake();
    clock.advance(1h);
    EXPECT_EQ(sockets.size(), before);
    // The single false is the second channel's failure; the rejected first channel reported none.
    EXPECT_EQ(statuses, std::vector<bool>{false});
}

TEST_F(RealtimeChannelTest, DeliversEveryFrameButPongInOrderAndDropsMalformedOnes) {
    auto channel = readyChannel();
    // Of these eight, three become events. Dropped are text that is not JSON, an array, an object
    // without a type, a type that is not a string, and the pong. A frame without data arrives with
    // null.
    const std::vector<QString> frames = {
        QStringLiteral(R"({"type":"message","data":{"id":1}})"),
        QStringLiteral("not json"),
        QStringLiteral(R"([1,2])"),
        QStringLiteral(R"({"data":3})"),
        QStringLiteral(R"({"type":5})"),
        QStringLiteral(R"({"type":"pong"})"),
        QStringLiteral(R"({"type":"typing"})"),
        QStringLiteral(R"({"type":"message","data":{"id":2}})"),
    };
    qint64 characters = 0;
    for (const auto &frame : frames) {
        latest().events.text(frame);
        characters += frame.size();
    }
    std::vector<std::pair<QString, Json>> expected = {
        {QStringLiteral("ready"), nullptr},
        {QStringLiteral("message"), Json{{"id", 1}}},
        {QStringLiteral("typing"), nullptr},
        {QStringLiteral("message"), Json{{"id", 2}}},
    };
    EXPECT_EQ(events, expected);
    // A malformed frame costs only itself, not the connection.
    EXPECT_FALSE(latest().destroyed);
    // Every frame counts, the malformed ones too.
    EXPECT_EQ(usage.received(DataKind::messages), characters + QStringLiteral(R"({"type":"ready","data":null})").size());
}

TEST_F(RealtimeChannelTest, SendCountsEveryFrameAndNeverFails) {
    auto channel = makeChannel();
    const Json typing = {{"type", "typing"}, {"conversation_id", 12}};
    const auto text = QString::fromStdString(typing.dump());
    // Counted although there is no socket to carry it.
    channel->send(typing); // no connection yet
    EXPECT_EQ(usage.sent(DataKind::messages), text.size());

    channel->connect();
    latest().events.opened();
    // The socket is open but ready has not come; the frame goes out all the same.
    channel->send(typing);
    EXPECT_EQ(latest().sent.back(), text);
    EXPECT_EQ(usage.sent(DataKind::messages), 2 * text.size());

    // A frame that cannot be encoded is swallowed.
    const Json broken = {{"type", "typing"}, {"text", std::string("\xff\xfe")}};
    EXPECT_NO_THROW(channel->send(broken));
    EXPECT_EQ(latest().sent.back(), text);
}

TEST_F(RealtimeChannelTest, AnAddressThatCannotBeOpenedIsRetried) {
    for (const auto &address : {QStringLiteral("http://127.0.0.1:9/api/ws"), QStringLiteral("::not a url::")}) {
        SCOPED_TRACE(address.toStdString());
        statuses.clear();
        // No socket factory is passed, so the channel uses its own. It ends with each round and
        // must take its retry along: one left from the first address would be due in 1 second at
        // the last check of the second, where 2 are expected.
        Realtime channel(address, QStringLiteral("t"), [](const QString &, const Json &) {},
                         [this](bool ready) { statuses.push_back(ready); }, [] {}, clock, usage);
        channel.connect();
        // The failure is reported before connect() returns, with no event loop running.
        EXPECT_EQ(statuses, std::vector<bool>{false});
        EXPECT_EQ(clock.nextDue(), 1s);
        clock.advance(1s);
        EXPECT_EQ(statuses, (std::vector<bool>{false, false}));
        EXPECT_EQ(clock.nextDue(), 2s);
    }
}

} // namespace
