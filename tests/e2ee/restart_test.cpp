/*
 * Gives bob an opened message, a pin for alice and a recorded key change for carol, then restarts
 * alice and bob and checks that both carry on from what they had saved.
 */
#include "e2ee_fixture.h"

#include "run_task.h"

namespace {

using RestartTest = E2EETest;

TEST_F(RestartTest, ARestartRestoresEveryKeyFromTheLocalStore) {
    auto &alice = account("alice");
    auto &bob = account("bob");
    auto &carol = account("carol");
    const auto id = conversation({&alice, &bob});
    const auto first = send(alice, id, QStringLiteral("avant"));
    ASSERT_TRUE(open(bob, first));
    EXPECT_EQ(runTask(bob.e2ee->checkPeer(carol.userId)).result, PeerCheckResult::firstSeen);
    replaceIdentity(carol);
    EXPECT_EQ(runTask(bob.e2ee->checkPeer(carol.userId)).result, PeerCheckResult::changed);
    const auto keysPath = QStringLiteral("/api/conversations/%1/keys").arg(id);

    start(alice);
    start(bob);
    // Cleared after both starts, so the zero count of key requests below covers the sends and
    // opens but not the start-up traffic.
    service.clearRequests();
    EXPECT_EQ(alice.e2ee->status(), E2EEStatus::ready);
    EXPECT_EQ(bob.e2ee->deviceId(), bob.deviceId);
    EXPECT_TRUE(bob.e2ee->changed().contains(carol.userId));
    // Exactly 1: the change found before the restart is loaded back once and not recorded a second
    // time.
    EXPECT_EQ(bob.e2ee->keyChanges().at(carol.userId).size(), 1);

    // Conversation keys, device keys and pins came back: no new epoch, no new fetch of wraps.
    const auto reply = send(bob, id, QStringLiteral("après"));
    const auto again = send(alice, id, QStringLiteral("encore"));
    EXPECT_EQ(reply.e2ee->epoch, 1);
    EXPECT_EQ(open(alice, reply), textPayload(QStringLiteral("après")));
    EXPECT_EQ(open(bob, first), textPayload(QStringLiteral("avant")));
    EXPECT_EQ(open(bob, again), textPayload(QStringLiteral("encore")));
    EXPECT_EQ(requestsTo(keysPath), 0u);
    EXPECT_EQ(runTask(bob.e2ee->checkPeer(alice.userId)).result, PeerCheckResult::ok);  // pinned before the restart
    // The old pin still counts, as a lost one would give firstSeen, and the earlier check did not
    // accept the new key.
    EXPECT_EQ(runTask(bob.e2ee->checkPeer(carol.userId)).result, PeerCheckResult::changed);
}

} // namespace
