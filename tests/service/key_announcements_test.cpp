// The realtime events the loopback service pushes when keys change: "keys"
// with the wraps of a new epoch to each member, "e2ee_peer" to everyone who
// shares a conversation with an account whose published keys changed.
#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/realtime.h"
#include "conversation_routes.h"
#include "fake_clock.h"
#include "loopback_service.h"
#include "realtime_hub.h"
#include "run_task.h"
#include "state/data_usage.h"
#include "test_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A signed-in user of the service with a REST client and a realtime channel.
struct Listener {
    Listener(LoopbackService &service, FakeClock &clock, DataUsage &usage, const QString &name)
        : userId(service.createUser(name)), client(service.baseUrl()) {
        client.token = service.createToken(userId);
        channel = std::make_unique<Realtime>(
            client.wsUrl(), *client.token,
            [this](const QString &type, const Json &data) { events.emplace_back(type, data); }, [](bool) {}, [] {},
            clock, usage);
        channel->connect();
    }

    std::vector<Json> eventsOf(const QString &type) const {
        std::vector<Json> found;
        for (const auto &[eventType, data] : events)
            if (eventType == type)
                found.push_back(data);
        return found;
    }

    qint64 userId;
    ApiClient client;
    std::unique_ptr<Realtime> channel;
    std::vector<std::pair<QString, Json>> events;
};

class KeyAnnouncementsTest : public ::testing::Test {
protected:
    KeyAnnouncementsTest() { EXPECT_TRUE(service.listen()); }

    ~KeyAnnouncementsTest() override {
        _listeners.clear();
        // The service lets go of its sockets once it saw them close.
        EXPECT_TRUE(waitUntil([this] { return service.realtime().openConnections() == 0; }));
    }

    Listener &listener(const QString &name) {
        auto &added = *_listeners.emplace_back(std::make_unique<Listener>(service, clock, usage, name));
        EXPECT_TRUE(waitUntil([&] { return !added.eventsOf(QStringLiteral("ready")).empty(); }));
        return added;
    }

    LoopbackService service;
    FakeClock clock;
    DataUsage usage{clock};

private:
    std::vector<std::unique_ptr<Listener>> _listeners;
};

Json wrapFor(qint64 userId) {
    return {{"user_id", userId}, {"generation", 1}, {"wrapped", "d3JhcA=="}, {"signature", "c2ln"}};
}

TEST_F(KeyAnnouncementsTest, EachMemberHearsOfTheWrapsOfANewEpochMadeForThem) {
    auto &alice = listener(QStringLiteral("alice"));
    auto &bob = listener(QStringLiteral("bob"));
    auto &carol = listener(QStringLiteral("carol"));
    const auto keys = TestKeys::publish(service, alice.userId);
    const auto conversation = service.conversations().create(QStringLiteral("group"), {alice.userId, bob.userId});

    const Json epoch{{"epoch", 1}, {"device_id", keys.deviceId},
                     {"wraps", Json::array({wrapFor(alice.userId), wrapFor(bob.userId)})}};
    runTask(alice.client.post(QStringLiteral("/api/conversations/%1/keys").arg(conversation), epoch));

    for (auto *member : {&alice, &bob}) {
        SCOPED_TRACE(member->userId);
        ASSERT_TRUE(waitUntil([&] { return !member->eventsOf(QStringLiteral("keys")).empty(); }));
        const auto wraps = member->eventsOf(QStringLiteral("keys")).front();
        ASSERT_TRUE(wraps.is_array());
        ASSERT_EQ(wraps.size(), 1u);
        EXPECT_EQ(wraps[0].at("user_id"), member->userId);
        EXPECT_EQ(wraps[0].at("conversation_id"), conversation);
        EXPECT_EQ(wraps[0].at("epoch"), 1);
        EXPECT_EQ(wraps[0].at("creator_device_id"), keys.deviceId);
    }
    // A refused epoch announces nothing; nor does anyone outside hear of one.
    EXPECT_THROW(runTask(alice.client.post(QStringLiteral("/api/conversations/%1/keys").arg(conversation), epoch)),
                 ApiException);
    for (auto *member : {&alice, &carol}) {
        // Whatever was pushed before the marker has arrived with it.
        service.realtime().push(member->userId, QStringLiteral("marker"));
        ASSERT_TRUE(waitUntil([&] { return !member->eventsOf(QStringLiteral("marker")).empty(); }));
    }
    EXPECT_EQ(alice.eventsOf(QStringLiteral("keys")).size(), 1u);
    EXPECT_TRUE(carol.eventsOf(QStringLiteral("keys")).empty());
}

TEST_F(KeyAnnouncementsTest, PeersHearOfAnAccountsNewKeys) {
    auto &alice = listener(QStringLiteral("alice"));
    auto &bob = listener(QStringLiteral("bob"));
    auto &carol = listener(QStringLiteral("carol"));
    service.conversations().create(QStringLiteral("direct"), {alice.userId, bob.userId});
    service.conversations().create(QStringLiteral("group"), {alice.userId, bob.userId, carol.userId});

    const Json device{{"enc_pub", QByteArray(32, 'e').toBase64().toStdString()},
                      {"sign_pub", QByteArray(32, 's').toBase64().toStdString()}};
    runTask(carol.client.post(QStringLiteral("/api/e2ee/devices"), device));
    for (auto *peer : {&alice, &bob}) {
        ASSERT_TRUE(waitUntil([&] { return !peer->eventsOf(QStringLiteral("e2ee_peer")).empty(); }));
        EXPECT_EQ(peer->eventsOf(QStringLiteral("e2ee_peer")), (std::vector<Json>{Json{{"user_id", carol.userId}}}));
    }
    // Carol's own devices hear "e2ee", not of herself as a peer.
    ASSERT_TRUE(waitUntil([&] { return !carol.eventsOf(QStringLiteral("e2ee")).empty(); }));
    EXPECT_TRUE(carol.eventsOf(QStringLiteral("e2ee_peer")).empty());
}

} // namespace
