// The realtime channel over a real WebSocket against the loopback service. The
// channel's timers run on virtual time, so reconnections need no real waiting.
#include "api/api_client.h"
#include "api/realtime.h"
#include "fake_clock.h"
#include "loopback_service.h"
#include "realtime_hub.h"
#include "run_task.h"
#include "state/data_usage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

class RealtimeServiceTest : public ::testing::Test {
protected:
    RealtimeServiceTest() {
        EXPECT_TRUE(service.listen());
        userId = service.createUser(QStringLiteral("alice"));
        token = service.createToken(userId);
    }

    ~RealtimeServiceTest() override {
        channel.reset();
        // The service lets go of its sockets once it saw them close.
        EXPECT_TRUE(waitUntil([this] { return hub().openConnections() == 0; }));
    }

    RealtimeHub &hub() { return service.realtime(); }

    void open(const QString &withToken) {
        channel = std::make_unique<Realtime>(
            ApiClient(service.baseUrl()).wsUrl(), withToken,
            [this](const QString &type, const Json &data) { events.emplace_back(type, data); },
            [this](bool ready) { statuses.push_back(ready); }, [this] { ++rejections; }, clock, usage);
        channel->connect();
    }

    int readyCount() const { return static_cast<int>(std::count(statuses.begin(), statuses.end(), true)); }
    int failureCount() const { return static_cast<int>(std::count(statuses.begin(), statuses.end(), false)); }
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
        hub().push(other, QStringLiteral("message"), Json{{"id", -index}});
    }
    hub().pushToAll(QStringLiteral("presence"));
    ASSERT_TRUE(waitUntil([this] { return events.size() == 52; }));
    for (int index = 1; index <= 50; ++index)
        EXPECT_EQ(events[index].second, (Json{{"id", index}}));
    EXPECT_EQ(events.back(), (std::pair<QString, Json>{QStringLiteral("presence"), nullptr}));

    const Json typing = {{"type", "typing"}, {"conversation_id", 3}, {"activity", "recording"}};
    channel->send(typing);
    ASSERT_TRUE(waitUntil([this] { return !hub().received().empty(); }));
    EXPECT_EQ(hub().received()[0].userId, userId);
    EXPECT_EQ(hub().received()[0].frame, typing);
    EXPECT_EQ(usage.sent(DataKind::messages), static_cast<qint64>(typing.dump().size()));
    EXPECT_GT(usage.received(DataKind::messages), 52 * 20);
}

TEST_F(RealtimeServiceTest, ARejectedTokenClosesTheChannelForGood) {
    open(QStringLiteral("not-a-token"));
    ASSERT_TRUE(waitUntil([this] { return rejections == 1; }));
    EXPECT_TRUE(statuses.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(clock.pendingTimers(), 0u);
    channel->wake();
    clock.advance(1h);
    EXPECT_EQ(hub().acceptedTotal(), 1);
}

TEST_F(RealtimeServiceTest, ALostConnectionIsRestoredAndReadyAgain) {
    struct Case {
        const char *name;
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
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        const auto failures = failureCount();
        item.breakOff(hub(), userId);
        ASSERT_TRUE(waitUntil([&] { return failureCount() == failures + 1; }));
        EXPECT_EQ(clock.nextDue(), 1s);
        clock.advance(1s);
        ASSERT_TRUE(waitForReady(++ready));
        EXPECT_EQ(events.back().first, QStringLiteral("ready"));
    }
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
    clock.advance(3s);
    EXPECT_EQ(hub().acceptedTotal(), 1);

    hub().setAnswerPongs(false);
    channel->wake();
    clock.advance(3s);
    ASSERT_TRUE(waitForReady(2));
    EXPECT_EQ(hub().acceptedTotal(), 2);
    EXPECT_EQ(failureCount(), 0);
}

TEST_F(RealtimeServiceTest, RefusedConnectionsAreRetriedUntilTheServiceTakesThem) {
    hub().refuseConnectionsFor(1h);
    open(token);
    ASSERT_TRUE(waitUntil([this] { return failureCount() == 1; }));
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([this] { return failureCount() == 2; }));
    EXPECT_EQ(clock.nextDue(), 2s);

    hub().refuseConnectionsFor(0ms);
    clock.advance(2s);
    ASSERT_TRUE(waitForReady(1));
    EXPECT_EQ(failureCount(), 2);
    EXPECT_EQ(hub().acceptedTotal(), 1);
}

} // namespace
