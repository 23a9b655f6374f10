// Two clients call each other through the loopback service: placing,
// ringing, answering and ending.
#include "call_pair.h"

using namespace std::chrono_literals;

namespace {

TEST_F(CallEndToEndTest, PlaceRingAnswerTalkAndHangUp) {
    // The id is kept because outcomeOf() looks the call up on the service by it after both ends
    // have finished.
    const QString id = call(alice, bob);
    EXPECT_EQ(alice.calls.phase, CallPhase::outgoing);
    EXPECT_EQ(*alice.playing, QStringLiteral("sounds/ringback.wav"));
    // Fatal on purpose: the checks below dereference bob's call, which exists only once the
    // ringing has reached him.
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    EXPECT_EQ(bob.calls.call->id, id);
    EXPECT_EQ(bob.calls.call->peerId, alice.account.userId);
    EXPECT_EQ(*bob.playing, QStringLiteral("sounds/ringtone.wav"));

    runTask(bob.calls.accept());
    ASSERT_TRUE(alice.in(CallPhase::active));
    ASSERT_TRUE(bob.in(CallPhase::active));
    EXPECT_TRUE(alice.playing->isEmpty());
    EXPECT_TRUE(bob.playing->isEmpty());
    // Audio is checked only after both ends are active, since accept() alone does not mean that
    // the media link is up.
    EXPECT_TRUE(alice.hears());
    EXPECT_TRUE(bob.hears());

    runTask(alice.calls.hangup());
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("completed"));
    ASSERT_TRUE(bob.in(CallPhase::ended));
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("completed"));
    EXPECT_EQ(outcomeOf(id), QStringLiteral("completed"));
    // Alice goes from ended back to idle without another call to her service; the ended phase only
    // shows the outcome for a while.
    EXPECT_TRUE(alice.in(CallPhase::idle));
}

TEST_F(CallEndToEndTest, TheCalleeDeclines) {
    const QString id = call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    // The same hangup() that completes a running call declines one that still rings here, and both
    // ends and the service record "declined".
    runTask(bob.calls.hangup());
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("declined"));
    ASSERT_TRUE(alice.in(CallPhase::ended));
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("declined"));
    EXPECT_EQ(outcomeOf(id), QStringLiteral("declined"));
}

TEST_F(CallEndToEndTest, ACalleeInAnotherCallIsBusy) {
    auto &carolAccount = account(QStringLiteral("carol"));
    Client carol{carolAccount};
    // The fixture's constructor waited for alice and bob only, so carol has to get through her own
    // first sync before she calls.
    ASSERT_TRUE(waitUntil([&] { return carol.syncs > 0; }));
    call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));

    // The conversation is made by hand because call() reads the id of the caller's call after
    // startCall(), and a refused caller has none.
    const qint64 conversation = service.conversations().create(QStringLiteral("direct"), {carolAccount.userId, bob.account.userId});
    EXPECT_EQ(apiErrorOf([&] { runTask(carol.calls.startCall(conversation, bob.account.userId, false)); }),
              QStringLiteral("call_busy"));
    EXPECT_EQ(carol.calls.phase, CallPhase::idle);
    // The refused attempt must leave bob's ringing call as it was, still with alice as the peer.
    EXPECT_EQ(bob.calls.call->peerId, alice.account.userId);
}

TEST_F(CallEndToEndTest, NobodyAnswersWithinTheRingTime) {
    // Shortened before the call is placed, so that the ringing runs out within the test; neither
    // side hangs up here.
    service.calls().ringTime = 500ms;
    call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    ASSERT_TRUE(alice.in(CallPhase::ended));
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("missed"));
    ASSERT_TRUE(bob.in(CallPhase::ended));
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("missed"));
}

TEST_F(CallEndToEndTest, TheCallerCancels) {
    const QString id = call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    runTask(alice.calls.hangup());
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("cancelled"));
    ASSERT_TRUE(bob.in(CallPhase::ended));
    // The outcome depends on the side: the caller who gave up sees "cancelled", the callee who did
    // not get to answer sees "missed".
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("missed"));
    EXPECT_TRUE(bob.playing->isEmpty());
}

TEST_F(CallEndToEndTest, ACallThatEndedWhileTheCalleeWasOfflineStopsRingingOnReconnection) {
    call(alice, bob);
    ASSERT_TRUE(bob.in(CallPhase::incoming));
    loseNetwork(bob);
    runTask(alice.calls.hangup());  // bob does not hear of it
    // Shows that bob is really cut off; otherwise the end could have come over the channel and not
    // from the reconnection.
    EXPECT_EQ(bob.calls.phase, CallPhase::incoming);

    restoreNetwork();
    ASSERT_TRUE(waitUntil([&] { return bob.online; }, 15s));
    ASSERT_TRUE(bob.in(CallPhase::ended));
    // Bob finds the call gone without having been told how it ended, so he gets "failed" and not
    // the "missed" of a cancellation he hears of.
    EXPECT_EQ(bob.calls.outcome, QStringLiteral("failed"));
}

TEST_F(CallEndToEndTest, AnsweringFromTheNotificationOfACallNotSeenYet) {
    // Bob's channel is down while alice calls: only the notification (a push)
    // told him of the call.
    loseNetwork(bob);
    const QString id = call(alice, bob);
    // The call is placed all the same, because alice's channel is up; bob's idle phase proves that
    // nothing of it reached him.
    EXPECT_EQ(bob.calls.phase, CallPhase::idle);

    // Answering waits for the channel to come back.
    bob.calls.answerFromNotification(id);
    // The phase and the id are there while connections are still refused, so they come from the
    // notification's id alone.
    ASSERT_TRUE(bob.in(CallPhase::connecting));
    EXPECT_EQ(bob.calls.call->id, id);
    restoreNetwork();
    ASSERT_TRUE(alice.in(CallPhase::active));
    ASSERT_TRUE(bob.in(CallPhase::active));
    EXPECT_TRUE(bob.hears());
    runTask(bob.calls.hangup());
    ASSERT_TRUE(alice.in(CallPhase::ended));
    EXPECT_EQ(alice.calls.outcome, QStringLiteral("completed"));
}

} // namespace
