// The call controller's phases, timers and signalling on virtual time: the
// REST side and the call signer are real (the loopback service, the
// encryption service), the media link runs over a fake peer engine, and the
// test plays the peer's part by hand.
#include "call_controller_fixture.h"

#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {

// Where a transition starts from.
enum class From { outgoing, incoming, connecting, active, activeCallee };
// What happens there.
enum class Step { hangup, wait, linkConnected, linkDisconnected, linkFailed, ended, reset };

// One row of the table below: the test brings a call to `from`, runs `steps` in order, then
// compares the phase, the outcome and the request sent with the last three fields. An empty
// `outcome` means that the controller must hold none.
struct Transition {
    const char *name;
    From from;
    std::vector<std::pair<Step, int>> steps;  // the int: milliseconds to wait, or the ended outcome row
    CallPhase phase;
    std::optional<QString> outcome;
    const char *request;  // the request sent for the call, or "" for none
};

// Indexed by the int of a Step::ended step. Row 2 is null and leaves the outcome field out of the
// event, so {Step::ended, 2} delivers an event that holds the id alone.
const char *const endedOutcomes[] = {"completed", "answered_elsewhere", nullptr};

class CallTransitionTest : public CallControllerTest, public ::testing::WithParamInterface<Transition> {
protected:
    // Builds the state out of the fixture's helpers, whose order matters: placeCall or ringHere
    // sets lastId, which the helpers after it put into their requests and events.
    void reach(From from) {
        switch (from) {
        case From::outgoing:
            placeCall();
            break;
        case From::incoming:
            ringHere();
            break;
        // This side's offer is out, but the peer has not answered it and the link has reported
        // nothing yet.
        case From::connecting:
            placeCall();
            peerAccepts();
            break;
        // The peer's answer is applied before the link reports connected, the order a real link
        // follows.
        case From::active:
            placeCall();
            peerAccepts();
            peerAnswers();
            linkReports(CallLink::connected);
            break;
        case From::activeCallee:
            ringHere();
            acceptAndTakeOffer();
            linkReports(CallLink::connected);
            break;
        }
    }
    // `value` counts for two steps: milliseconds for wait and an index into endedOutcomes for
    // ended. The other steps ignore it, hence the zeros in the table.
    void run(Step step, int value) {
        switch (step) {
        case Step::hangup:
            runTask(calls.hangup());
            break;
        case Step::wait:
            // Moves the controller's own clock, so a row that waits 60'000 ms takes no such time
            // to run.
            clock.advance(std::chrono::milliseconds(value));
            break;
        case Step::linkConnected:
            linkReports(CallLink::connected);
            break;
        case Step::linkDisconnected:
            linkReports(CallLink::disconnected);
            break;
        case Step::linkFailed:
            linkReports(CallLink::failed);
            break;
        case Step::ended: {
            Json data = {{"id", lastId.toStdString()}};
            // Tested before the assignment because row 2 is a null pointer, from which no JSON
            // string can be made.
            if (endedOutcomes[value])
                data["outcome"] = endedOutcomes[value];
            calls.onEvent(QStringLiteral("call_ended"), data);
            break;
        }
        case Step::reset:
            calls.reset();
            break;
        }
    }
};

// Runs once for each row of the table, with a new fixture and so a new controller each time.
TEST_P(CallTransitionTest, MovesThePhaseAndTellsTheService) {
    const Transition &row = GetParam();
    reach(row.from);
    // A failed ASSERT inside a helper returns from that helper alone. Without this check the steps
    // would run on a call that never reached its starting state.
    ASSERT_FALSE(HasFailure());
    // Counted before the steps, so that what is compared afterwards is the requests the steps
    // caused and not those of the way there.
    const qint64 ends = requestsTo(QStringLiteral("/end"));
    const qint64 declines = requestsTo(QStringLiteral("/decline"));
    for (const auto &[step, value] : row.steps)
        run(step, value);

    EXPECT_EQ(calls.phase, row.phase);
    EXPECT_EQ(calls.outcome, row.outcome);
    const QString request = QString::fromLatin1(row.request);
    if (request.isEmpty()) {
        // With no request to wait for, the event loop runs for a moment so that an unwanted one
        // would arrive and be counted below.
        settle();
    } else {
        EXPECT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/") + request) > 0; })) << row.request;
    }
    // Both counts are checked for each row: a row that expects "end" also proves that no "decline"
    // went out, and the reverse. Rows that finish idle have no current call any more; requestsTo
    // then falls back to lastId.
    EXPECT_EQ(requestsTo(QStringLiteral("/end")) - ends, request == QLatin1String("end") ? 1 : 0);
    EXPECT_EQ(requestsTo(QStringLiteral("/decline")) - declines, request == QLatin1String("decline") ? 1 : 0);
    // An ended call stays on show for 1800 ms: it is still there after 1799, and one more
    // millisecond clears the phase, the call and the outcome together.
    if (calls.phase == CallPhase::ended) {
        clock.advance(1799ms);
        EXPECT_EQ(calls.phase, CallPhase::ended);
        clock.advance(1ms);
        EXPECT_EQ(calls.phase, CallPhase::idle);
        EXPECT_FALSE(calls.call);
        EXPECT_FALSE(calls.outcome);
    }
}

// For rows whose call has no outcome: it is still live, or it went straight to idle.
std::optional<QString> none;
QString out(const char *text) { return QString::fromLatin1(text); }

// Several rows sit on either side of a limit. Ringing lasts at 49'999 ms and is missed at 50'000.
// In AGiveUpTimerRunsFromTheFirstLoss the link is lost at 0 and fails at 20'000, and the call ends
// at 20'000 + 10'000 = 30'000; a timer started again by the failure would run to 50'000. In
// RecoveredInTime the link is back at 29'000, and the clock goes on to 59'000 without ending the
// call. GoogleTest takes the row names as test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Phases, CallTransitionTest,
    ::testing::Values(
        Transition{"HangUpWhileCalling", From::outgoing, {{Step::hangup, 0}}, CallPhase::ended, out("cancelled"), "end"},
        Transition{"HangUpWhileRinging", From::incoming, {{Step::hangup, 0}}, CallPhase::ended, out("declined"), "decline"},
        Transition{"HangUpBeforeTheLink", From::connecting, {{Step::hangup, 0}}, CallPhase::ended, out("failed"), "end"},
        Transition{"HangUpAfterTheLink", From::active, {{Step::hangup, 0}}, CallPhase::ended, out("completed"), "end"},
        Transition{"RingingJustBeforeTheRingTime", From::incoming, {{Step::wait, 49'999}}, CallPhase::incoming, none, ""},
        Transition{"UnansweredAfterTheRingTime", From::incoming, {{Step::wait, 50'000}}, CallPhase::ended, out("missed"), ""},
        Transition{"TheCallerHasNoRingTimer", From::outgoing, {{Step::wait, 60'000}}, CallPhase::outgoing, none, ""},
        Transition{"AnsweredBeforeTheRingTime", From::activeCallee, {{Step::wait, 50'000}}, CallPhase::active, none, ""},
        Transition{"LinkConnects", From::connecting, {{Step::linkConnected, 0}}, CallPhase::active, none, ""},
        Transition{"LinkLost", From::active, {{Step::linkDisconnected, 0}}, CallPhase::recovering, none, ""},
        Transition{"LossBeforeTheLinkCounts", From::connecting, {{Step::linkDisconnected, 0}}, CallPhase::connecting, none, ""},
        Transition{"LinkFailsWhileConnecting", From::connecting, {{Step::linkFailed, 0}}, CallPhase::recovering, none, ""},
        Transition{"NoRecoveryAfterTheLinkWasUp", From::active, {{Step::linkDisconnected, 0}, {Step::wait, 30'000}},
                   CallPhase::ended, out("completed"), "end"},
        Transition{"NoRecoveryBeforeTheLinkWasUp", From::connecting, {{Step::linkFailed, 0}, {Step::wait, 30'000}},
                   CallPhase::ended, out("failed"), "end"},
        Transition{"RecoveredInTime", From::active,
                   {{Step::linkDisconnected, 0}, {Step::wait, 29'000}, {Step::linkConnected, 0}, {Step::wait, 30'000}},
                   CallPhase::active, none, ""},
        Transition{"AGiveUpTimerRunsFromTheFirstLoss", From::active,
                   {{Step::linkDisconnected, 0}, {Step::wait, 20'000}, {Step::linkFailed, 0}, {Step::wait, 10'000}},
                   CallPhase::ended, out("completed"), "end"},
        Transition{"CalleeGivesUpToo", From::activeCallee, {{Step::linkDisconnected, 0}, {Step::wait, 30'000}},
                   CallPhase::ended, out("completed"), "end"},
        Transition{"EndedByThePeer", From::active, {{Step::ended, 0}}, CallPhase::ended, out("completed"), ""},
        Transition{"AnsweredElsewhere", From::incoming, {{Step::ended, 1}}, CallPhase::idle, none, ""},
        Transition{"EndedWithoutOutcome", From::incoming, {{Step::ended, 2}}, CallPhase::ended, out("failed"), ""},
        Transition{"ResetSendsNothing", From::active, {{Step::reset, 0}}, CallPhase::idle, none, ""}),
    [](const ::testing::TestParamInfo<Transition> &info) { return std::string(info.param.name); });

// Follows a caller from ringback to a connected link and checks at each stage what leaves through
// `frames` and what reaches the fake link.
TEST_F(CallControllerTest, OffersAndAnswersAreSignedAndCandidatesAreNot) {
    placeCall();
    EXPECT_EQ(*playing, QStringLiteral("sounds/ringback.wav"));
    peerAccepts();
    EXPECT_EQ(calls.phase, CallPhase::connecting);
    EXPECT_TRUE(playing->isEmpty());

    const Json sent = signalsSent(offer).at(0);
    EXPECT_EQ(sent["call_id"], lastId.toStdString());
    EXPECT_EQ(sent["payload"]["sdp"], "v=0 offer");
    // The peer's signer checks the offer against the sender, the call id and the kind of signal,
    // as the other device would.
    EXPECT_TRUE(runTask(E2EECallSigner(*peer.e2ee).verify(me.userId, lastId, offer, sent["payload"])));

    // The link's own candidate goes out as an "ice" signal, and its payload carries no "sig"
    // field.
    link().events.onIce({QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"), QStringLiteral("0"), 0});
    ASSERT_TRUE(waitUntil([&] { return !signalsSent(QStringLiteral("ice")).empty(); }));
    EXPECT_FALSE(signalsSent(QStringLiteral("ice")).at(0)["payload"].contains("sig"));

    // The peer's candidate waits for its answer; both are applied in order.
    deliverSignal(QStringLiteral("ice"), {{"candidate", "candidate:2 1 udp 1 127.0.0.1 5001 typ host"},
                                          {"sdpMid", "0"}, {"sdpMLineIndex", 0}});
    // The candidate above came before any remote description, and WebRTC cannot take one that
    // early. It has to be held until this answer is applied.
    peerAnswers();
    EXPECT_EQ(link().remote.at(0).sdp, QStringLiteral("v=0 peer answer"));
    EXPECT_EQ(link().candidates.size(), 1u);

    linkReports(CallLink::connected);
    EXPECT_EQ(calls.phase, CallPhase::active);
    // Exact equality works because virtual time stands still between the link's report and this
    // check.
    EXPECT_EQ(calls.startedAt, clock.now());
    ASSERT_FALSE(frames.empty());
    // Frames sent to the service name the call "call_id", while the events that come from it use
    // "id".
    EXPECT_EQ(frames.back(), (Json{{"type", "call_connected"}, {"call_id", lastId.toStdString()}}));
}

// The good path of a callee: the peer's signed offer is applied, and the answer that goes back is
// itself signed for this call.
TEST_F(CallControllerTest, TheCalleeAnswersOnlyAnOfferSignedByThePeer) {
    ringHere();
    EXPECT_EQ(calls.phase, CallPhase::incoming);
    // For an incoming call the peer is the caller, taken from the event.
    EXPECT_EQ(calls.call->peerId, peer.userId);
    EXPECT_EQ(*playing, QStringLiteral("sounds/ringtone.wav"));
    acceptAndTakeOffer();
    EXPECT_EQ(requestsTo(QStringLiteral("/accept")), 1);
    EXPECT_EQ(link().remote.at(0).sdp, QStringLiteral("v=0 peer offer"));
    const Json sent = signalsSent(answer).at(0);
    EXPECT_TRUE(runTask(E2EECallSigner(*peer.e2ee).verify(me.userId, lastId, answer, sent["payload"])));
}

// Each case spoils one thing about an otherwise good offer. All must end the call with the same
// error, send no answer and leave the link without a remote description.
TEST_F(CallControllerTest, AForgedOrUnsignedOfferEndsTheCall) {
    const Json genuine = {{"type", "offer"}, {"sdp", "v=0 peer offer"}};
    struct Case {
        const char *name;
        std::function<Json(const Json &)> make;
    };
    // The cases cover, in turn, a missing signature, an sdp changed after signing, the peer's true
    // signature for another call id, and a signature for the right call made with this user's keys
    // in place of the peer's.
    const std::vector<Case> cases = {
        {"unsigned", [](const Json &payload) { return payload; }},
        {"other sdp", [&](const Json &payload) {
             Json forged = signedByPeer(offer, payload);
             forged["sdp"] = "v=0 attacker";
             return forged;
         }},
        {"signed for another call", [&](const Json &payload) {
             return runTask(E2EECallSigner(*peer.e2ee).sign(QStringLiteral("call-other"), offer, payload));
         }},
        {"signed by someone else", [&](const Json &payload) { return runTask(E2EECallSigner(*me.e2ee).sign(lastId, offer, payload)); }},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        ringHere();
        runTask(calls.accept());
        deliverSignal(offer, row.make(genuine));
        ASSERT_TRUE(waitUntil([&] { return calls.phase == CallPhase::ended; }));
        EXPECT_EQ(calls.outcome, QStringLiteral("failed"));
        EXPECT_EQ(calls.errorKey, QStringLiteral("call_not_authentic"));
        // requestsTo counts for the current call id, so each pass expects one request of its own
        // and not a running total.
        EXPECT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/end")) == 1; }));
        EXPECT_TRUE(signalsSent(answer).empty());
        EXPECT_TRUE(link().remote.empty()) << "the offer was not applied";
        // Brings the controller back to idle, so that the next case rings as a new call.
        clock.advance(CallService::endedTime);
    }
}

// Hanging up must not wait for a signature check that is still under way, and the check must not
// carry the ended call on when it finishes.
TEST_F(CallControllerTest, HangingUpWhileAnOfferIsCheckedClosesTheLinkAtOnce) {
    ringHere();
    runTask(calls.accept());
    // Signed before the delay is set, so that no request made while signing could use the delay
    // up.
    const Json signedOffer = signedByPeer(offer, {{"type", "offer"}, {"sdp", "v=0 peer offer"}});
    // The check of the offer's signature waits for the peer's keys.
    const QString keys = QStringLiteral("/api/e2ee/users");
    service.delayNext("GET", keys, 4s);
    deliverSignal(offer, signedOffer);
    // From here the check is held at the service for 4 s, with the link already made and its
    // microphone on.
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(keys).empty(); }));
    ASSERT_TRUE(link().microphoneEnabled());

    QElapsedTimer elapsed;
    elapsed.start();
    runTask(calls.hangup());
    // The 1 s limit is well below the 4 s delay, so a close that waited for the keys would fail
    // here. These times are real ones, since the service's delay does not follow the virtual
    // clock.
    EXPECT_TRUE(waitUntil([&] { return link().closed; }, 1s));
    EXPECT_FALSE(link().microphoneEnabled()) << "the microphone stops with the link";
    EXPECT_LT(elapsed.elapsed(), 2000);
    // Once the keys arrive the offer is taken no further.
    runEventsFor(4500ms);
    // The 4500 ms above outlast the 4 s delay, so the check has had its keys and the time to act
    // on them.
    EXPECT_TRUE(signalsSent(answer).empty());
    EXPECT_TRUE(link().remote.empty());
}

// The id holds characters with a meaning in a URL. Left unescaped, "?" would start the query and
// "#" the fragment, and the request would go to /api/calls/x without its /decline; the last
// expectation rules that out.
TEST_F(CallControllerTest, ACallIdFromTheServiceStaysOneSegmentOfTheRequestPath) {
    const Json placed = runTask(peer.client->post(QStringLiteral("/api/calls"), Json{{"conversation_id", conversationId}}));
    Json ringing = service.calls().find(QString::fromStdString(placed["call"]["id"].get<std::string>()))->toJson();
    ringing["id"] = "x?y#z";
    calls.onEvent(QStringLiteral("call_incoming"), ringing);
    ASSERT_EQ(calls.phase, CallPhase::incoming);
    runTask(calls.hangup());
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/calls/x?y#z/decline")).size(), 1u);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/calls/x")).empty());
}

// The caller sends a new offer 3 s after a lost link, or at once after a failed one. A callee in
// the same position sends none.
TEST_F(CallControllerTest, OnlyTheCallerRestartsIce) {
    placeCall();
    peerAccepts();
    peerAnswers();
    linkReports(CallLink::connected);
    linkReports(CallLink::disconnected);
    clock.advance(2999ms);
    settle();
    // At 2999 ms the first offer is still the sole one; the next millisecond brings the second.
    EXPECT_EQ(signalsSent(offer).size(), 1u);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return signalsSent(offer).size() == 2; }));
    const Json restart = signalsSent(offer).back()["payload"];
    // An offer that restarts ICE is signed like the first.
    EXPECT_TRUE(runTask(E2EECallSigner(*peer.e2ee).verify(me.userId, lastId, offer, restart)));

    linkReports(CallLink::failed);  // at once after a failure
    clock.flush();
    ASSERT_TRUE(waitUntil([&] { return signalsSent(offer).size() == 3; }));
    linkReports(CallLink::connected);
    EXPECT_EQ(calls.phase, CallPhase::active);
    // The link has connected twice by now, but the service is told of it once per call.
    EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [](const Json &f) { return f["type"] == "call_connected"; }),
              1);

    runTask(calls.hangup());
    // Empties the record, so that the offers counted at the end can belong to the second call
    // alone.
    frames.clear();
    ringHere();
    acceptAndTakeOffer();
    linkReports(CallLink::connected);
    linkReports(CallLink::failed);
    // 10 s is well past the 3 s after which a caller would restart, yet short of the 30 s that end
    // the call.
    clock.advance(10s);
    settle();
    EXPECT_TRUE(signalsSent(offer).empty());
}

// The peer can react before the answer to the placing request brings the call's id. Such events
// are kept, then sorted by id once it is known.
TEST_F(CallControllerTest, EventsThatComeBeforeTheCallIdAreReplayedInOrder) {
    service.delayNext("POST", QStringLiteral("/api/calls"), 300ms);
    // The task is held rather than run to its end: it has already set the phase, and now waits 300
    // ms for the service.
    auto placing = calls.startCall(conversationId, peer.userId, false);
    EXPECT_EQ(calls.phase, CallPhase::outgoing);
    EXPECT_TRUE(calls.call->id.isEmpty());
    // The callee answers at once; another call's event is dropped.
    calls.onEvent(QStringLiteral("call_ended"), {{"id", "call-9"}, {"outcome", "completed"}});
    // The id cannot be matched yet, so the phase stays outgoing until the placing is done.
    calls.onEvent(QStringLiteral("call_accepted"), {{"id", "call-1"}});
    EXPECT_EQ(calls.phase, CallPhase::outgoing);
    runTask(std::move(placing));
    lastId = QStringLiteral("call-1");
    EXPECT_EQ(calls.call->id, lastId);
    // Had the event of call-9 been replayed too, the call would be ended here and not connecting.
    EXPECT_EQ(calls.phase, CallPhase::connecting);
    ASSERT_TRUE(waitUntil([&] { return !signalsSent(offer).empty(); }));
    EXPECT_TRUE(playing->isEmpty()) << "the acceptance stopped the ringback";
}

// Without an id there is nothing to name in an end request, so the hangup ends the call here first
// and the placing, once it resumes, ends it on the service.
TEST_F(CallControllerTest, HangingUpWhilePlacingEndsTheCallOnceItsIdArrives) {
    service.delayNext("POST", QStringLiteral("/api/calls"), 300ms);
    auto placing = calls.startCall(conversationId, peer.userId, true);
    runTask(calls.hangup());
    EXPECT_EQ(calls.phase, CallPhase::ended);
    EXPECT_EQ(calls.outcome, QStringLiteral("cancelled"));
    runTask(std::move(placing));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/calls/call-1/end")).size(), 1u);
    EXPECT_TRUE(playing->isEmpty()) << "no ringback";
    EXPECT_EQ(service.calls().find(QStringLiteral("call-1"))->state, QStringLiteral("ended"));
}

// The list of devices is held back until the call is over and its link gone. The code that resumes
// with the list must notice this and make no session.
TEST_F(CallControllerTest, HangingUpWhileTheMicrophoneIsLookedForLeavesTheGoneLinkAlone) {
    engine.holdDevices = true;
    auto placing = calls.startCall(conversationId, peer.userId, false);
    ASSERT_TRUE(waitUntil([&] { return !engine.heldDevices.empty(); }));
    runTask(calls.hangup());
    settle();  // the ended link closes and goes
    engine.releaseDevices();
    runTask(std::move(placing));
    EXPECT_EQ(calls.phase, CallPhase::ended);
    EXPECT_TRUE(engine.sessions.empty()) << "no link was made for the ended call";
}

// A second call is refused while one is live, and the ringing one keeps its phase.
TEST_F(CallControllerTest, PlacingFailsWithoutChangingALiveCall) {
    ringHere();
    const auto error = apiErrorOf([&] { runTask(calls.startCall(conversationId, peer.userId, false)); });
    EXPECT_EQ(error, QStringLiteral("call_in_progress"));
    EXPECT_EQ(calls.phase, CallPhase::incoming);
    runTask(calls.hangup());

    // A refusal of the service leaves no call behind, not even an ended one.
    service.calls().block(peer.userId, me.userId);
    // Clears the ended call first, so that an idle phase afterwards shows that the refused call
    // left nothing.
    clock.advance(CallService::endedTime);
    EXPECT_EQ(apiErrorOf([&] { runTask(calls.startCall(conversationId, peer.userId, false)); }), QStringLiteral("blocked"));
    EXPECT_EQ(calls.phase, CallPhase::idle);
    EXPECT_FALSE(calls.call);
}

TEST_F(CallControllerTest, AnUnreadableIceServerListEndsTheCallOnTheService) {
    // A bare string stands where the list should hold objects. The service has already created the
    // call by then, so failing here alone would leave it ringing at the peer.
    service.calls().iceServers = Json::array({"stun:stun.example.org"});
    EXPECT_THROW(runTask(calls.startCall(conversationId, peer.userId, false)), std::exception);
    EXPECT_EQ(calls.phase, CallPhase::idle);
    EXPECT_EQ(service.calls().find(QStringLiteral("call-1"))->state, QStringLiteral("ended"));

    // The callee's accept answers the same list: the call fails and ends.
    ringHere();
    // Accepting reports the same trouble through the outcome and does not throw, unlike startCall
    // above.
    runTask(calls.accept());
    EXPECT_EQ(calls.outcome, QStringLiteral("failed"));
    EXPECT_FALSE(calls.errorKey);
    EXPECT_EQ(requestsTo(QStringLiteral("/end")), 1);
}

TEST_F(CallControllerTest, RingingIgnoresOtherUsersAndSecondCalls) {
    calls.onEvent(QStringLiteral("call_incoming"), {{"conversation_id", conversationId}, {"callee_id", me.userId}});
    EXPECT_EQ(calls.phase, CallPhase::idle) << "a call without an id";

    Json forSomeoneElse = {{"id", "call-7"}, {"conversation_id", conversationId}, {"caller_id", peer.userId},
                           {"callee_id", peer.userId}};
    calls.onEvent(QStringLiteral("call_incoming"), forSomeoneElse);
    EXPECT_EQ(calls.phase, CallPhase::idle);

    // An empty phone number counts as none, and a "video" that is not a boolean counts as false.
    Json ringing = {{"id", "call-7"},         {"conversation_id", conversationId}, {"caller_id", peer.userId},
                    {"callee_id", me.userId}, {"caller_phone", ""},                {"video", "yes"}};
    calls.onEvent(QStringLiteral("call_incoming"), ringing);
    EXPECT_EQ(calls.phase, CallPhase::incoming);
    EXPECT_FALSE(calls.call->peerPhone);
    EXPECT_FALSE(calls.call->video);

    ringing["id"] = "call-8";
    const auto before = service.requests().size();
    calls.onEvent(QStringLiteral("call_incoming"), ringing);
    EXPECT_EQ(calls.call->id, QStringLiteral("call-7"));
    // The second call is ignored without any request, so it is not declined on the user's behalf.
    EXPECT_EQ(service.requests().size(), before);

    // The ring timer of the first call leaves a later call alone.
    runTask(calls.hangup());
    // The first call began to ring at 0 s and the second begins at 20 s. At 20 + 30 = 50 s the
    // first one's ring time is up and the second must still ring; at 70 s its own 50 s have passed
    // and it is missed.
    clock.advance(20s);
    ringing["caller_phone"] = "+33100000000";
    calls.onEvent(QStringLiteral("call_incoming"), ringing);
    EXPECT_EQ(calls.call->peerPhone, QStringLiteral("+33100000000"));
    clock.advance(30s);
    EXPECT_EQ(calls.phase, CallPhase::incoming);
    clock.advance(20s);
    EXPECT_EQ(calls.outcome, QStringLiteral("missed"));
}

TEST_F(CallControllerTest, AnsweringFailsWhenTheServiceCannotBeReached) {
    ringHere();
    online = false;
    // The task is held because it waits on the virtual clock, which has to be advanced from here
    // before it can finish.
    auto accepting = calls.accept();
    EXPECT_EQ(calls.phase, CallPhase::connecting);
    EXPECT_TRUE(playing->isEmpty());
    clock.advance(7800ms);
    EXPECT_EQ(calls.phase, CallPhase::connecting);
    // 7800 + 200 = 8000 ms is how long an answer waits for the realtime channel before it gives
    // up, without having sent an accept request.
    clock.advance(200ms);
    runTask(std::move(accepting));
    EXPECT_EQ(calls.phase, CallPhase::ended);
    EXPECT_EQ(calls.errorKey, QStringLiteral("err_call_no_connection"));
    EXPECT_EQ(requestsTo(QStringLiteral("/accept")), 0);

    // Back online, a call that the caller gave up meanwhile is refused.
    runTask(peer.client->post(QStringLiteral("/api/calls/") + lastId + QStringLiteral("/end")));
    online = true;
    clock.advance(CallService::endedTime);
    ringHere();
    // The caller ends the call on the service, but no call_ended event is delivered here, so this
    // side still rings and its accept is refused.
    runTask(peer.client->post(QStringLiteral("/api/calls/") + lastId + QStringLiteral("/end")));
    runTask(calls.accept());
    EXPECT_EQ(calls.outcome, QStringLiteral("failed"));
    EXPECT_EQ(calls.errorKey, QStringLiteral("err_call_unavailable"));
}

TEST_F(CallControllerTest, HangingUpAVideoCallTellsTheServiceVideoWasUsed) {
    placeCall(true);
    EXPECT_EQ(calls.video(), VideoState::on);
    EXPECT_TRUE(calls.videoUsed);
    EXPECT_TRUE(calls.cameraBusy());
    runTask(calls.hangup());
    // The service's record shows that the end request said video was used.
    EXPECT_TRUE(service.calls().find(lastId)->endedWithVideo);
    EXPECT_FALSE(calls.cameraBusy());

    // Declining a ringing video call sends no body.
    clock.advance(CallService::endedTime);
    ringHere(true);
    runTask(calls.hangup());
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/calls/") + lastId + QStringLiteral("/decline")).at(0).body.isEmpty());
}

// The first call's ended time runs out at 1.8 s. The second call starts to ring at 1 s and must
// still ring at 2 s.
TEST_F(CallControllerTest, ANewCallIsNotCutShortByTheEndedTimerOfTheLastOne) {
    ringHere();
    runTask(calls.hangup());
    clock.advance(1s);
    ringHere();
    clock.advance(1s);
    EXPECT_EQ(calls.phase, CallPhase::incoming);
}

// Permission to ring may come late. Here it is granted after the call was answered, and the
// ringtone must not start then.
TEST_F(CallControllerTest, TheRingSoundsOnlyWhileTheCallStillRings) {
    ReadyGate allow;
    // The lambda is a coroutine that reads its capture after a suspension, so the lambda itself
    // must live that long; mayRing keeps it.
    mayRing = [&allow]() -> QCoro::Task<bool> {
        co_await allow;
        co_return true;
    };
    ringHere();
    runTask(calls.accept());
    allow.open();
    settle();
    EXPECT_TRUE(playing->isEmpty());
}

TEST_F(CallControllerTest, AnAnswerFromTheNotificationWaitsForTheRingingCall) {
    // The notification's call is not known here yet: the service is asked.
    ringHere();
    const QString ringing = lastId;
    // Forgets the call here without telling the service, where it goes on ringing.
    calls.reset();
    calls.answerFromNotification(ringing);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(QStringLiteral("/accept")) == 1; }));
    EXPECT_EQ(calls.phase, CallPhase::connecting);
    EXPECT_EQ(calls.call->id, ringing);

    // Another call's answer does nothing while a call is live.
    calls.answerFromNotification(QStringLiteral("call-99"));
    settle();
    // Still the one request from the first answer: with a call live, the second notification does
    // not even ask the service.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/calls/current")).size(), 1u);
}

// Walks through the operations that need a call in the right state, and checks that those which
// change nothing stay silent.
TEST_F(CallControllerTest, TheScreensSmallOperations) {
    calls.minimize();
    EXPECT_FALSE(calls.minimized) << "no call";
    ringHere();
    calls.minimize();
    EXPECT_FALSE(calls.minimized) << "ringing";
    runTask(calls.accept());
    calls.minimize();
    EXPECT_TRUE(calls.minimized);

    calls.setPictureInPicture(true);
    int before = notifications;
    calls.setPictureInPicture(true);
    // Setting the value it already has sends no change notification.
    EXPECT_EQ(notifications, before);
    calls.setPictureInPicture(false);
    // Leaving picture-in-picture also brings the call back from its minimised state.
    EXPECT_FALSE(calls.minimized);

    // A speaker change that names another call is ignored.
    calls.speakerFromSystem(QStringLiteral("call-other"), true);
    EXPECT_FALSE(calls.speaker);
    calls.speakerFromSystem(lastId, true);
    EXPECT_TRUE(calls.speaker);

    calls.dispose();
    before = notifications;
    calls.expand();
    // After dispose the controller notifies no one, even when it is asked to expand.
    EXPECT_EQ(notifications, before);
}

} // namespace
