// The controller's group calls on virtual time: the loopback service and the
// call signers are real, the media links run over a fake peer engine, and
// the test plays the other participants by hand.
#include "calls/call_service.h"
#include "calls/group_peer.h"
#include "calls/webrtc_media.h"
#include "conversation_routes.h"
#include "e2ee_fixture.h"
#include "fake_peer_engine.h"
#include "group_call_routes.h"
#include "recording_sound_player.h"
#include "run_task.h"

using namespace std::chrono_literals;

namespace group_controller_test {

// sdpFrom() uses each of these words twice: as the name of the signal and as the "type" inside the
// signed payload.
const QString offer = QStringLiteral("offer");
const QString answer = QStringLiteral("answer");

// Runs alice's CallService between the loopback service and the fake engine. What she sends shows
// up in frames and in the session logs; what the others send is handed to onEvent by the helpers.
// A change on the service and the news of it are separate steps, so a test can choose when, or
// whether, alice hears of it.
class GroupControllerTest : public E2EETest {
protected:
    // No ICE servers are needed, as the fake engine ignores the configuration of a session.
    GroupControllerTest() { service.calls().iceServers = Json::array(); }
    ~GroupControllerTest() override {
        // The destructor's body runs while all members still exist, so coroutines that dispose()
        // leaves pending can finish in settle() before the objects their callbacks use are
        // destroyed.
        calls.dispose();
        settle();
    }

    // Runs the event loop for 50 ms of real time while the virtual clock stands still. It comes
    // before checks that something did not happen, for which there is no condition to wait for.
    static void settle() { runEventsFor(50ms); }

    // The participant starts the group call on the service and it rings here.
    QString startedBy(TestAccount &starter, bool video = false) {
        Json body = {{"conversation_id", conversationId}};
        if (video)
            body["video"] = true;
        const Json started = runTask(starter.client->post(QStringLiteral("/api/calls"), body));
        // joins(), listChanges() and the signalling helpers read callId, so it must be set before
        // any of them is used.
        callId = QString::fromStdString(started["group_call"]["id"].get<std::string>());
        calls.onEvent(QStringLiteral("group_call_incoming"),
                      {{"group_call", started["group_call"]}, {"caller_id", starter.userId}});
        return callId;
    }
    // Changes the service only. The controller learns of it from listChanges() or from its own
    // next request, as in accept().
    void joins(TestAccount &participant) {
        runTask(participant.client->post(QStringLiteral("/api/group-calls/") + callId + QStringLiteral("/join")));
    }
    // The service's current list reaches this side.
    void listChanges() {
        calls.onEvent(QStringLiteral("group_call"), {{"group_call", service.groupCalls().find(callId)->toJson()}});
    }
    // Delivers the payload exactly as given, which lets a test pass one with a wrong signature;
    // sdpFrom() builds correctly signed ones.
    void signalFrom(TestAccount &from, const QString &signal, const Json &payload) {
        calls.onEvent(QStringLiteral("call_signal"), {{"id", callId.toStdString()},
                                                      {"from", from.userId},
                                                      {"signal", signal.toStdString()},
                                                      {"payload", payload}});
    }
    // The signature is bound to the call, to alice as the recipient and to the kind of signal.
    // Tests that need another recipient call signGroup() themselves.
    Json signedBy(TestAccount &from, const QString &signal, const Json &payload) {
        return runTask(E2EECallSigner(*from.e2ee).signGroup(callId, me.userId, signal, payload));
    }
    void sdpFrom(TestAccount &from, const QString &signal) {
        const Json payload = {{"type", signal.toStdString()}, {"sdp", "v=0 from " + std::to_string(from.userId)}};
        signalFrom(from, signal, signedBy(from, signal, payload));
    }
    // frames is never cleared, so this counts from the start of the test: a restarted link shows
    // as a second offer to the same user.
    std::vector<Json> sent(const QString &signal, qint64 to) const {
        std::vector<Json> found;
        for (const Json &frame : frames)
            if (frame["signal"] == signal.toStdString() && frame["to"] == to)
                found.push_back(frame);
        return found;
    }
    // The pointer is borrowed from calls.peers() and is good only while that entry exists, so look
    // the peer up again after any step that may drop a link.
    GroupPeer *peer(qint64 userId) const {
        const auto found = calls.peers().find(userId);
        return found == calls.peers().end() ? nullptr : found->second.get();
    }
    // The fake session of the newest link, and of each link by its order.
    FakeSessionLog &session(std::size_t index) { return *engine.sessions.at(index); }

    // Created first: the only participant with a lower id than this user.
    TestAccount &low = account(QStringLiteral("low"));
    TestAccount &me = account(QStringLiteral("alice"));
    // Members are initialised in the order of declaration, so bob and carol get higher ids than
    // alice. The rule for crossing offers depends on that.
    TestAccount &bob = account(QStringLiteral("bob"));
    TestAccount &carol = account(QStringLiteral("carol"));
    qint64 conversationId = service.conversations().create(QStringLiteral("group"),
                                                           {bob.userId, me.userId, carol.userId, low.userId});
    FakePeerEngine engine;
    std::vector<Json> frames;
    std::shared_ptr<QString> playing = std::make_shared<QString>();
    // Comes after engine, frames and playing because its callbacks use them, and members are
    // destroyed in reverse order. All media objects share the one engine, so engine.sessions lists
    // the sessions of all links in the order they were made.
    CallService calls{*me.client,
                      [this](const Json &frame) { frames.push_back(frame); },
                      [] { return true; },
                      [this] { return me.userId; },
                      [this] { return std::make_unique<WebRtcMedia>(engine, false, false, CaptureSources{}, nullptr, clock); },
                      RecordingSoundPlayer::sounds(playing),
                      E2EECallSigner(*me.e2ee),
                      []() -> QCoro::Task<bool> { co_return true; },
                      clock};
    QString callId;
};

TEST_F(GroupControllerTest, AnsweringOffersSignedToEveryParticipantAndConnects) {
    startedBy(bob);
    joins(carol);
    EXPECT_EQ(calls.phase, CallPhase::incoming);
    EXPECT_EQ(calls.call->peerId, bob.userId);
    // This offer is correctly signed and comes from a participant, so the ringing phase is the
    // only reason for it to create no peer.
    sdpFrom(bob, offer);
    settle();
    EXPECT_TRUE(calls.peers().empty()) << "a ringing participant takes no offers";

    runTask(calls.accept());
    EXPECT_EQ(calls.phase, CallPhase::connecting);
    // Carol joined after the ringing event was built and no list was delivered since, so her
    // presence shows that accept() takes over the service's current list. It is in the order of
    // joining.
    EXPECT_EQ(calls.call->participants, (QList<qint64>{bob.userId, carol.userId, me.userId}));
    ASSERT_TRUE(waitUntil([&] { return sent(offer, bob.userId).size() == 1 && sent(offer, carol.userId).size() == 1; }));
    const Json toBob = sent(offer, bob.userId).at(0);
    EXPECT_EQ(toBob["call_id"], callId.toStdString());
    EXPECT_TRUE(runTask(E2EECallSigner(*bob.e2ee).verifyGroup(me.userId, callId, offer, toBob["payload"])));
    EXPECT_FALSE(runTask(E2EECallSigner(*carol.e2ee).verifyGroup(me.userId, callId, offer, toBob["payload"])))
        << "signed for one recipient only";

    sdpFrom(bob, answer);
    ASSERT_TRUE(waitUntil([&] { return peer(bob.userId)->answered; }));
    // Links are made in the order of the participants: session 0 leads to Bob and session 1 to
    // Carol.
    EXPECT_EQ(session(0).remote.at(0).type, QStringLiteral("answer"));
    session(0).events.onIce({QStringLiteral("candidate:1 1 udp 1 127.0.0.1 5000 typ host"), QStringLiteral("0"), 0});
    ASSERT_TRUE(waitUntil([&] { return !sent(QStringLiteral("ice"), bob.userId).empty(); }));
    // Candidates travel without a signature, unlike the descriptions.
    EXPECT_FALSE(sent(QStringLiteral("ice"), bob.userId).at(0)["payload"].contains("sig"));

    session(0).events.onLink(CallLink::connected);
    // One connected link is enough to make the call active; Carol's has not connected at this
    // point.
    EXPECT_EQ(calls.phase, CallPhase::active);
    EXPECT_EQ(calls.startedAt, clock.now());
    // Carol leaves: her link closes at once; the call goes on with Bob.
    runTask(carol.client->post(QStringLiteral("/api/group-calls/") + callId + QStringLiteral("/leave")));
    // Carol's leaving reaches her link only through this list. The peer is gone when the call
    // returns, but its session closes through the event loop, hence the wait below.
    listChanges();
    EXPECT_EQ(peer(carol.userId), nullptr);
    EXPECT_TRUE(waitUntil([&] { return session(1).closed; }));
    EXPECT_EQ(calls.phase, CallPhase::active);
}

// When both sides offer at once, they must agree on one offer without further messages, and
// comparing user ids does that. With low < alice < bob, alice keeps her offer to Bob and gives way
// to Low.
TEST_F(GroupControllerTest, OffersThatCrossAreSettledByTheLowerUserId) {
    startedBy(bob);
    joins(low);
    runTask(calls.accept());
    ASSERT_TRUE(waitUntil([&] { return sent(offer, low.userId).size() == 1 && sent(offer, bob.userId).size() == 1; }));

    // Bob's id is higher: this side's offer wins and his is ignored.
    sdpFrom(bob, offer);
    settle();
    EXPECT_TRUE(sent(answer, bob.userId).empty());
    EXPECT_TRUE(peer(bob.userId)->offerer);

    // The other id is lower: this side drops its offer and answers.
    sdpFrom(low, offer);
    ASSERT_TRUE(waitUntil([&] { return sent(answer, low.userId).size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return session(1).closed; })) << "this side's offering link is gone";
    // Giving way replaces the session: 0 belongs to Bob, 1 was the abandoned offer to Low and 2
    // carries the answer, so three sessions serve two peers.
    EXPECT_EQ(engine.sessions.size(), 3u);
    EXPECT_FALSE(peer(low.userId)->offerer);
    EXPECT_EQ(calls.peers().size(), 2u) << "one link per participant";
    EXPECT_TRUE(runTask(
        E2EECallSigner(*low.e2ee).verifyGroup(me.userId, callId, answer, sent(answer, low.userId).at(0)["payload"])));

    // Once Bob's answer is applied, a late offer of his is ignored too.
    sdpFrom(bob, answer);
    ASSERT_TRUE(waitUntil([&] { return peer(bob.userId)->answered; }));
    sdpFrom(bob, offer);
    settle();
    EXPECT_TRUE(sent(answer, bob.userId).empty());
}

TEST_F(GroupControllerTest, ALostPeerIsRestartedAndDroppedAfterItsTime) {
    startedBy(bob);
    joins(carol);
    runTask(calls.accept());
    sdpFrom(bob, answer);
    ASSERT_TRUE(waitUntil([&] { return peer(bob.userId) && peer(bob.userId)->answered; }));
    // The reference survives the sessions added later, because the vector holds shared pointers
    // and the logs themselves do not move.
    FakeSessionLog &toBob = session(0);
    toBob.events.onLink(CallLink::connected);
    session(1).events.onLink(CallLink::connected);

    // A disconnection is restarted after 3 s; it comes back before the drop.
    toBob.events.onLink(CallLink::disconnected);
    // At 2999 ms there is still only the first offer; the next millisecond completes the 3 s and
    // starts the restart.
    clock.advance(2999ms);
    EXPECT_EQ(sent(offer, bob.userId).size(), 1u);
    clock.advance(1ms);
    // The new offer has to be signed first, which happens in a coroutine, so it reaches frames
    // only as the event loop runs.
    ASSERT_TRUE(waitUntil([&] { return sent(offer, bob.userId).size() == 2; }));
    // The restart runs on a new session of the same link.
    ASSERT_EQ(engine.sessions.size(), 3u);
    EXPECT_TRUE(waitUntil([&] { return toBob.closed; }));
    FakeSessionLog &toBobAgain = session(2);
    toBobAgain.events.onLink(CallLink::connected);
    // Counted from the disconnection, the drop time is now over by 3 s, so the peer can still be
    // here only because reconnecting called off the drop.
    clock.advance(CallService::peerDropTime);
    EXPECT_NE(peer(bob.userId), nullptr);

    // A failure is restarted at once; a link that never comes back is dropped.
    toBobAgain.events.onLink(CallLink::failed);
    clock.flush();
    ASSERT_TRUE(waitUntil([&] { return sent(offer, bob.userId).size() == 3; }));
    // The two advances add up to exactly peerDropTime since the failure. The third offer was sent
    // in between, so a restart alone does not extend the deadline; only a connection does.
    clock.advance(CallService::peerDropTime - 1ms);
    EXPECT_NE(peer(bob.userId), nullptr);
    clock.advance(1ms);
    EXPECT_EQ(peer(bob.userId), nullptr);
    EXPECT_EQ(calls.phase, CallPhase::active) << "Carol is still connected";

    session(1).events.onLink(CallLink::failed);
    // Bob has been dropped, so Carol's was the last connected link and its failure puts the whole
    // call into recovery.
    EXPECT_EQ(calls.phase, CallPhase::recovering);
    clock.advance(CallService::peerDropTime);
    EXPECT_TRUE(calls.peers().empty());
    EXPECT_EQ(calls.phase, CallPhase::recovering) << "the call stays until hung up or ended";
}

TEST_F(GroupControllerTest, AnAnswerNotSignedForThisUserEndsTheCall) {
    startedBy(bob);
    runTask(calls.accept());
    ASSERT_TRUE(waitUntil([&] { return sent(offer, bob.userId).size() == 1; }));
    // Bob's own key signs this for the right call and signal; only the recipient, Carol instead of
    // alice, is wrong.
    const Json forged = runTask(
        E2EECallSigner(*bob.e2ee).signGroup(callId, carol.userId, answer, {{"type", "answer"}, {"sdp", "v=0"}}));
    signalFrom(bob, answer, forged);
    ASSERT_TRUE(waitUntil([&] { return calls.phase == CallPhase::ended; }));
    EXPECT_EQ(calls.errorKey, QStringLiteral("call_not_authentic"));
    // The signature is checked before the session sees the description, so a refused answer leaves
    // no trace in it.
    EXPECT_TRUE(session(0).remote.empty());
    EXPECT_TRUE(waitUntil([&] {
        return requestsTo(QStringLiteral("/api/group-calls/") + callId + QStringLiteral("/leave")) == 1;
    }));
}

// A wrongly signed answer ends the call, as the test above shows. A wrongly signed offer is only
// discarded, and its sender may offer again.
TEST_F(GroupControllerTest, OnlyParticipantsMayOfferAndABadOfferIsDroppedWithoutEndingTheCall) {
    startedBy(bob);
    runTask(calls.accept());
    ASSERT_TRUE(waitUntil([&] { return sent(offer, bob.userId).size() == 1; }));
    // Taken once the link to Bob exists, so a session made for Low would show up as a difference.
    const std::size_t links = engine.sessions.size();

    // Low is a member of the conversation but not in the call.
    sdpFrom(low, offer);
    settle();
    // Low's signature is good, so what keeps him out is that the participants do not include him.
    EXPECT_EQ(peer(low.userId), nullptr);
    EXPECT_EQ(engine.sessions.size(), links) << "no link, no microphone for him";
    EXPECT_TRUE(sent(answer, low.userId).empty());

    // Carol joins; her first offer is signed for someone else.
    joins(carol);
    // Without this list Carol would still be unknown as a participant, and her offers would be
    // ignored like Low's.
    listChanges();
    const Json forged = runTask(
        E2EECallSigner(*carol.e2ee).signGroup(callId, bob.userId, offer, {{"type", "offer"}, {"sdp", "v=0"}}));
    // The two offers are handed over without a pause, so rejecting the first must not stop the
    // handling of the second.
    signalFrom(carol, offer, forged);
    // Her next offer is good: it is answered, and the bad one ended nothing.
    sdpFrom(carol, offer);
    ASSERT_TRUE(waitUntil([&] { return sent(answer, carol.userId).size() == 1; }));
    EXPECT_EQ(calls.phase, CallPhase::connecting);
    EXPECT_EQ(calls.errorKey, std::nullopt);
    ASSERT_NE(peer(carol.userId), nullptr);
    EXPECT_EQ(peer(carol.userId)->media->closed(), false);
    EXPECT_EQ(session(engine.sessions.size() - 1).remote.size(), 1u) << "only the good offer was applied";
    EXPECT_EQ(requestsTo(QStringLiteral("/api/group-calls/") + callId + QStringLiteral("/leave")), 0u);
}

TEST_F(GroupControllerTest, StartingWhereACallRunsJoinsItAndTheStarterRingsUntilSomeoneJoins) {
    runTask(calls.startGroupCall(conversationId, QList<qint64>{bob.userId}, false));
    // The call was started here and not through startedBy(), so callId has to be set by hand for
    // the helpers.
    callId = calls.call->id;
    EXPECT_EQ(calls.phase, CallPhase::outgoing);
    EXPECT_EQ(*playing, QStringLiteral("sounds/ringback.wav"));
    EXPECT_TRUE(frames.empty()) << "nobody to signal to yet";
    joins(bob);
    // The list with Bob in it is what ends the wait: the phase moves from outgoing to connecting
    // and the ringback stops.
    listChanges();
    EXPECT_EQ(calls.phase, CallPhase::connecting);
    EXPECT_TRUE(playing->isEmpty());

    // Bob joined and offers; this side answers him.
    sdpFrom(bob, offer);
    ASSERT_TRUE(waitUntil([&] { return sent(answer, bob.userId).size() == 1; }));
    // An empty list of invitees sends no request at all.
    runTask(calls.inviteToGroupCall({}));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/group-calls/") + callId + QStringLiteral("/invite")), 0u);

    runTask(calls.hangup());
    EXPECT_EQ(calls.outcome, QStringLiteral("failed")) << "never connected";
    // Lets the ended phase of the first call run out before the next one starts.
    clock.advance(CallService::endedTime);

    // Starting again where Bob's call still runs joins that call.
    runTask(calls.startGroupCall(conversationId, std::nullopt, false));
    EXPECT_EQ(calls.call->id, callId);
    EXPECT_FALSE(calls.call->outgoing);
    // Hanging up removed only alice, and Bob kept the call alive on the service. She therefore
    // gets the same id back, counts as joining rather than calling, and stands last in the list.
    EXPECT_EQ(calls.call->participants, (QList<qint64>{bob.userId, me.userId}));
    EXPECT_EQ(calls.groupCalls.at(conversationId).id, callId);
}

// "re" marks a hello that answers another one. It is left out rather than set to false because the
// tests compare whole messages.
Json hello(bool camera, bool reply = false) {
    Json message = {{"t", "hello"}, {"v", 1}, {"camera", camera}};
    if (reply)
        message["re"] = true;
    return message;
}

// "on" refers to the muting, so false means that the microphone is live.
Json muteMessage(bool on) {
    return {{"t", "mute"}, {"on", on}};
}

TEST_F(GroupControllerTest, EachParticipantHearsOfTheCameraAndTheMicrophone) {
    startedBy(bob, true);
    joins(carol);
    runTask(calls.accept());
    ASSERT_EQ(calls.peers().size(), 2u);
    FakeSessionLog &toBob = session(0);
    FakeSessionLog &toCarol = session(1);

    toBob.openControl();
    // Opening the channel sends the current state unasked: the camera is on because the call was
    // started with video, and the microphone is not muted.
    EXPECT_EQ(toBob.controlSent, (std::vector<Json>{hello(true), muteMessage(false)}));
    settle();
    EXPECT_FALSE(toBob.cameraSending) << "nothing is sent before the participant said hello";
    toBob.receive(hello(false));
    // Bob's hello has no "re", so it gets a reply that has one.
    EXPECT_EQ(toBob.controlSent.back(), hello(true, true));
    EXPECT_TRUE(waitUntil([&] { return toBob.cameraSending; }));
    // cameraKnown means that Bob has reported his camera, not that it is on: his hello said false.
    EXPECT_TRUE(peer(bob.userId)->cameraKnown);

    // A reply is not answered; a first camera message also starts the video.
    toCarol.openControl();
    toCarol.receive(hello(true, true));
    // These two are the hello and the mute state from opening the channel. If a reply were
    // answered too, both sides would go on answering each other.
    EXPECT_EQ(toCarol.controlSent.size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return toCarol.cameraSending; }));

    // Pictures show in the order the participants were added; a pause hides one.
    toCarol.events.onRemoteVideo();
    EXPECT_EQ(calls.remoteView(), peer(carol.userId)->media->remoteRenderer());
    toBob.receive({{"t", "camera"}, {"on", true}});
    toBob.events.onRemoteVideo();
    // Bob's picture started later than Carol's but takes her place, since he was added first.
    EXPECT_EQ(calls.remoteView(), peer(bob.userId)->media->remoteRenderer());
    toBob.receive({{"t", "video_paused"}, {"on", true}});
    // With Bob paused the view falls back to Carol, and his own view is empty although his camera
    // is still reported as on.
    EXPECT_EQ(calls.remoteView(), peer(carol.userId)->media->remoteRenderer());
    EXPECT_EQ(calls.peerView(bob.userId), nullptr);

    toCarol.receive(muteMessage(true));
    EXPECT_TRUE(peer(carol.userId)->muted);
    calls.toggleMute();
    for (FakeSessionLog *link : {&toBob, &toCarol}) {
        EXPECT_EQ(link->controlSent.back(), muteMessage(true));
        EXPECT_FALSE(link->microphoneEnabled()) << "the microphone that every link sends is off";
    }

    runTask(calls.toggleCamera());
    EXPECT_FALSE(calls.camera);
    EXPECT_EQ(calls.localView(), nullptr);
    for (FakeSessionLog *link : {&toBob, &toCarol}) {
        EXPECT_EQ(link->controlSent.back(), (Json{{"t", "camera"}, {"on", false}}));
        // Checked without waiting: once toggleCamera() has completed, each link must already have
        // stopped sending.
        EXPECT_FALSE(link->cameraSending);
    }
    EXPECT_TRUE(calls.videoShown()) << "carol's camera is still on";
}

TEST_F(GroupControllerTest, ResynchronisingFindsTheGroupCallAsTheServiceSeesIt) {
    // A call that rang while the channel was away rings here.
    startedBy(bob);
    // Clears the ringing that startedBy() caused, which leaves the controller as if the event had
    // never arrived.
    calls.reset();
    runTask(calls.onRealtimeReady());
    ASSERT_EQ(calls.phase, CallPhase::incoming);
    EXPECT_EQ(calls.call->id, callId);
    EXPECT_EQ(calls.call->peerId, bob.userId);

    // Answered on another device meanwhile: it stops ringing here.
    joins(me);
    // The service now lists alice as a participant although nobody accepted here, which is how an
    // answer on another device looks.
    runTask(calls.onRealtimeReady());
    EXPECT_EQ(calls.phase, CallPhase::idle);

    // The service counts this user in a call that this device does not run.
    runTask(calls.onRealtimeReady());
    // The service's state is the same as in the previous step, but nothing rings here any more, so
    // her membership is given up. A count of 1 also shows that the previous pass, which only
    // stopped the ringing, sent no leave.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/group-calls/") + callId + QStringLiteral("/leave")).size(), 1u);
    EXPECT_FALSE(service.groupCalls().find(callId)->participants.contains(me.userId));

    // A call joined here that ended while the channel was away.
    runTask(calls.joinGroupCall(conversationId, callId));
    ASSERT_EQ(calls.phase, CallPhase::connecting);
    runTask(bob.client->post(QStringLiteral("/api/group-calls/") + callId + QStringLiteral("/leave")));
    // Both participants are now gone from the service, but no event tells this side, so the next
    // resynchronisation has to notice it.
    runTask(me.client->post(QStringLiteral("/api/group-calls/") + callId + QStringLiteral("/leave")));
    runTask(calls.onRealtimeReady());
    // A call that only rang goes back to idle, whereas one joined here passes through the ended
    // phase with an outcome. It is "failed" because no link ever connected.
    EXPECT_EQ(calls.phase, CallPhase::ended);
    EXPECT_EQ(calls.outcome, QStringLiteral("failed"));
}

} // namespace group_controller_test
