// Two clients over real media links through trouble: the realtime channel
// lost during a call, and the media path cut and restored.
#include "call_pair.h"
#include "turn_server.h"

using namespace std::chrono_literals;

namespace call_recovery_e2e_test {

TEST_F(CallEndToEndTest, ARunningCallCatchesUpAfterTheRealtimeChannelWasLost) {
    ASSERT_NO_FATAL_FAILURE(talk());
    const int syncs = alice.syncs;
    loseNetwork(alice);
    restoreNetwork();
    ASSERT_TRUE(waitUntil([&] { return alice.syncs > syncs; }, 15s));
    EXPECT_EQ(alice.calls.phase, CallPhase::active);
    EXPECT_TRUE(alice.hears());

    // Bob hangs up while alice hears nothing of it: she ends on reconnection.
    loseNetwork(alice);
    runTask(bob.calls.hangup());
    restoreNetwork();
    ASSERT_TRUE(waitUntil([&] { return alice.calls.phase == CallPhase::ended; }, 15s));
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("completed"));
}

// Both ends reach each other through the relay only.
class CallRelayEndToEndTest : public CallEndToEndTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestTurnServer::installed()) << "coturn is missing";
        ASSERT_TRUE(turn.start());
        service.calls().iceServers = turn.servers();
        alice.relay = bob.relay = true;
    }

    TestTurnServer turn;
};

TEST_F(CallRelayEndToEndTest, ACutLinkIsRebuiltAndTheCallGoesOn) {
    ASSERT_NO_FATAL_FAILURE(talk());
    ASSERT_TRUE(alice.hears());
    ASSERT_TRUE(waitUntil([&] { return alice.calls.path.has_value(); }));
    EXPECT_EQ(alice.calls.path->kind, CallPathKind::relay);
    const QDateTime startedAt = *alice.calls.startedAt;
    const std::size_t sessions = alice.engine.sessions.size();

    // The relay restarts and forgets both ends: they fall silent and recover.
    turn.stop();
    ASSERT_TRUE(alice.in(CallPhase::recovering));
    ASSERT_TRUE(turn.start());
    ASSERT_TRUE(waitUntil([&] { return alice.calls.phase == CallPhase::active && bob.calls.phase == CallPhase::active; },
                          std::chrono::milliseconds(CallService::giveUpTime)));
    EXPECT_GT(alice.engine.sessions.size(), sessions) << "the link was rebuilt";
    EXPECT_TRUE(alice.hears());
    EXPECT_TRUE(bob.hears());
    EXPECT_EQ(alice.calls.startedAt, startedAt);

    // The relay goes away for good: the call ends after the give-up time.
    turn.stop();
    ASSERT_TRUE(alice.in(CallPhase::recovering));
    ASSERT_TRUE(waitUntil([&] { return alice.calls.phase == CallPhase::ended; },
                          std::chrono::milliseconds(CallService::giveUpTime) + 5s));
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("completed"));
}

} // namespace call_recovery_e2e_test
