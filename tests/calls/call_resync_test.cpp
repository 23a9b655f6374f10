// Re-synchronisation with the service's current call after the realtime
// channel was away: what was missed meanwhile is caught up with, and a call
// that the service no longer knows ends.
#include "call_controller_fixture.h"

using namespace std::chrono_literals;

namespace call_resync_test {

// The phase of this side when the channel goes silent; reach() brings the call there.
enum class From { outgoing, incoming, connecting, active, recovering };
// What happened on the service while this side heard nothing.
enum class Missed { nothing, peerAccepted, peerEnded, answeredOnAnotherDevice };

// One row gives the starting phase, the missed event and everything expected after the resync. The
// name becomes part of the test's name, so it must be unique and made of letters and digits.
struct ResyncCase {
    const char *name;
    From from;
    Missed missed;
    CallPhase phase;
    std::optional<QString> outcome;
    // Counted from the start of the test, so it includes what reach() caused: a connecting caller
    // has sent one offer already, and 2 means that the resync sent another.
    int offers;      // offers sent by the end
    // Also a total: the link coming up in reach() accounts for the first frame, and a second one
    // comes from the resync.
    int connecteds;  // "call_connected" frames sent by the end
};

class CallResyncTest : public CallControllerTest, public ::testing::WithParamInterface<ResyncCase> {
protected:
    // Each later phase is built on the earlier ones, so the steps run in order and stop at the one
    // asked for. Incoming is the exception, as this side is then the callee and places no call.
    void reach(From from) {
        if (from == From::incoming) {
            ringHere();
            return;
        }
        placeCall();
        if (from == From::outgoing)
            return;
        peerAccepts();
        if (from == From::connecting)
            return;
        peerAnswers();
        linkReports(CallLink::connected);
        if (from == From::recovering)
            linkReports(CallLink::disconnected);
    }
    // Changes the call on the service with plain requests and asks nothing of calls, which is left
    // in the phase that reach() gave it. It needs lastId, so reach() has to run first.
    void miss(Missed missed) {
        const QString base = QStringLiteral("/api/calls/") + lastId;
        switch (missed) {
        case Missed::nothing:
            break;
        case Missed::peerAccepted:
            runTask(peer.client->post(base + QStringLiteral("/accept")));
            break;
        case Missed::peerEnded:
            runTask(peer.client->post(base + QStringLiteral("/end")));
            break;
        case Missed::answeredOnAnotherDevice:
            // Sent with this user's own client, which is how an answer from a second device of the
            // same account looks to the service.
            runTask(me.client->post(base + QStringLiteral("/accept")));
            break;
        }
    }
    int framesOfType(const char *type) const {
        return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const Json &frame) {
            return frame["type"] == type;
        }));
    }
};

TEST_P(CallResyncTest, CatchesUpWithTheService) {
    const ResyncCase &row = GetParam();
    reach(row.from);
    // A fatal failure inside reach() leaves only that helper, so the test stops here itself before
    // it works on a half-built call.
    ASSERT_FALSE(HasFailure());
    miss(row.missed);
    runTask(calls.onRealtimeReady());
    settle();
    EXPECT_EQ(calls.phase, row.phase);
    EXPECT_EQ(calls.outcome, row.outcome);
    EXPECT_EQ(static_cast<int>(signalsSent(offer).size()), row.offers);
    EXPECT_EQ(framesOfType("call_connected"), row.connecteds);
    // The count includes the request that miss() posts for the peer, hence 1 for peerEnded; a
    // second one would have come from this side.
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/calls/") + lastId + QStringLiteral("/end")).size() ==
                (row.missed == Missed::peerEnded ? 1u : 0u))
        << "nothing is sent to end a call that the service ended";
}

// A call that is gone ends by how far it had come: "failed" while ringing here or connecting,
// "missed" while calling out, "completed" once the link was up. One answered on another device
// goes straight to idle without an outcome, since for this user it did not fail. Where nothing was
// missed the phase stays, but a connecting or recovering caller sends a second offer, and a call
// whose link was up reports "call_connected" again.
INSTANTIATE_TEST_SUITE_P(
    Missed, CallResyncTest,
    ::testing::Values(
        ResyncCase{"StillRinging", From::incoming, Missed::nothing, CallPhase::incoming, std::nullopt, 0, 0},
        ResyncCase{"AnsweredOnAnotherDevice", From::incoming, Missed::answeredOnAnotherDevice, CallPhase::idle,
                   std::nullopt, 0, 0},
        ResyncCase{"CancelledByTheCaller", From::incoming, Missed::peerEnded, CallPhase::ended,
                   QStringLiteral("failed"), 0, 0},
        ResyncCase{"StillCalling", From::outgoing, Missed::nothing, CallPhase::outgoing, std::nullopt, 0, 0},
        ResyncCase{"AcceptedMeanwhile", From::outgoing, Missed::peerAccepted, CallPhase::connecting, std::nullopt, 1,
                   0},
        ResyncCase{"UnansweredAndGone", From::outgoing, Missed::peerEnded, CallPhase::ended, QStringLiteral("missed"), 0,
                   0},
        ResyncCase{"GoneBeforeTheLinkCameUp", From::connecting, Missed::peerEnded, CallPhase::ended,
                   QStringLiteral("failed"), 1, 0},
        ResyncCase{"ConnectingCallerRestarts", From::connecting, Missed::nothing, CallPhase::connecting, std::nullopt,
                   2, 0},
        ResyncCase{"GoneAfterTheLinkWasUp", From::active, Missed::peerEnded, CallPhase::ended,
                   QStringLiteral("completed"), 1, 1},
        ResyncCase{"RunningCallTellsTheServiceAgain", From::active, Missed::nothing, CallPhase::active, std::nullopt,
                   1, 2},
        ResyncCase{"RecoveringCallerRestartsAtOnce", From::recovering, Missed::nothing, CallPhase::recovering,
                   std::nullopt, 2, 2}),
    [](const ::testing::TestParamInfo<ResyncCase> &info) { return std::string(info.param.name); });

TEST_F(CallControllerTest, ResynchronisingWhilePlacingOrAfterANewCallBeganChangesNothing) {
    // The delay keeps the placing request under way while the resync runs, so the service's answer
    // about the current call must not end the call being placed.
    service.delayNext("POST", QStringLiteral("/api/calls"), 300ms);
    auto placing = calls.startCall(conversationId, peer.userId, false);
    runTask(calls.onRealtimeReady());
    EXPECT_EQ(calls.phase, CallPhase::outgoing);
    // The placing task is finished before the id is read below.
    runTask(std::move(placing));
    lastId = calls.call->id;

    // The answer arrives after this call ended and a new one rings.
    service.delayNext("GET", QStringLiteral("/api/calls/current"), 300ms);
    // This sync starts for the first call and is finished only after that call was hung up and
    // another one rings, so its answer must not touch the newer call.
    auto syncing = calls.onRealtimeReady();
    runTask(calls.hangup());
    ringHere();
    runTask(std::move(syncing));
    EXPECT_EQ(calls.phase, CallPhase::incoming);
    // ringHere() has moved lastId on to the second call, so this compares with the new one.
    EXPECT_EQ(calls.call->id, lastId);
}

TEST_F(CallControllerTest, ResynchronisingWithoutACallShowsOneThatRingsHere) {
    ringHere();
    const QString ringing = lastId;
    // Drops the call on this side only; the service still has it ringing, and the resync has to
    // bring it back with its id and peer.
    calls.reset();
    runTask(calls.onRealtimeReady());
    EXPECT_EQ(calls.phase, CallPhase::incoming);
    EXPECT_EQ(calls.call->id, ringing);
    EXPECT_EQ(calls.call->peerId, peer.userId);
    EXPECT_EQ(requestsTo(QStringLiteral("/accept")), 0) << "not answered without the user";
}

} // namespace call_resync_test
