// The realtime events the loopback service pushes when keys change: "keys"
// with the wraps of a new epoch to each member, "e2ee_peer" to everyone who
// shares a conversation with an account whose published keys changed.
#include "api/api_exception.h"
#include "conversation_routes.h"
#include "service_listeners.h"
#include "test_keys.h"

namespace {

using KeyAnnouncementsTest = ListenersTest;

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
    settle(alice);
    settle(carol);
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
