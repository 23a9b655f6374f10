// Two clients over real media links: a voice call turned into a video
// call, the cameras and the microphone as the other end sees them, and a
// picture that stops.
#include "call_pair.h"

using namespace std::chrono_literals;

namespace call_video_e2e_test {

TEST_F(CallEndToEndTest, AVoiceCallBecomesAVideoCallWhenThePeerAccepts) {
    ASSERT_NO_FATAL_FAILURE(talk());
    // The baseline for the video that follows: a voice call delivers no frames.
    EXPECT_EQ(alice.framesReceived(), 0);
    runTask(alice.calls.requestVideo());
    // Asking does not switch video on; the asking side stays in this state until the peer's answer
    // comes over the link.
    EXPECT_EQ(alice.calls.video(), VideoState::requesting);
    ASSERT_TRUE(waitUntil([&] { return bob.calls.video() == VideoState::asked; }));
    runTask(bob.calls.acceptVideo());
    ASSERT_TRUE(waitUntil([&] { return alice.calls.video() == VideoState::on; }));
    EXPECT_TRUE(alice.sees());
    EXPECT_TRUE(bob.sees());
    EXPECT_TRUE(waitUntil([&] { return alice.calls.remoteView() && bob.calls.remoteView(); }));
    EXPECT_NE(alice.calls.localView(), nullptr);

    // Each side sees the other's camera go off and on again.
    runTask(bob.calls.toggleCamera());
    // Bob's camera state reaches alice as a message, so it is waited for, while the checks after
    // it follow from her own state at once.
    ASSERT_TRUE(waitUntil([&] { return !alice.calls.peerCamera; }));
    EXPECT_FALSE(alice.calls.showPeerVideo());
    EXPECT_EQ(alice.calls.video(), VideoState::on) << "alice's own camera is still on";
    runTask(bob.calls.toggleCamera());
    ASSERT_TRUE(waitUntil([&] { return alice.calls.peerCamera; }));
    EXPECT_TRUE(alice.sees());

    // Read before hanging up, as the service's record is looked up by it afterwards.
    const QString id = alice.calls.call->id;
    runTask(alice.calls.hangup());
    // Video was on again at the moment of the hangup, and that is what the record keeps.
    EXPECT_TRUE(service.calls().find(id)->endedWithVideo);
}

TEST_F(CallEndToEndTest, AVideoRequestDeclinedOrWithdrawnLeavesAVoiceCall) {
    ASSERT_NO_FATAL_FAILURE(talk());
    runTask(alice.calls.requestVideo());
    ASSERT_TRUE(waitUntil([&] { return bob.calls.video() == VideoState::asked; }));
    bob.calls.declineVideo();
    ASSERT_TRUE(waitUntil([&] { return alice.calls.video() == VideoState::none; }));
    EXPECT_EQ(alice.calls.notice, QStringLiteral("call_video_declined"));
    // Asking had switched alice's camera on, so a refusal has to switch it off again.
    EXPECT_FALSE(alice.calls.camera);
    EXPECT_EQ(bob.calls.video(), VideoState::none);

    // A refusal does not bar another request in the same call.
    runTask(alice.calls.requestVideo());
    ASSERT_TRUE(waitUntil([&] { return bob.calls.video() == VideoState::asked; }));
    alice.calls.cancelVideoRequest();
    ASSERT_TRUE(waitUntil([&] { return bob.calls.video() == VideoState::none; }));
    // Only a refusal is announced to the other side; a request that is withdrawn just disappears.
    EXPECT_FALSE(bob.calls.notice);
    EXPECT_EQ(bob.framesReceived(), 0) << "no video was ever sent";
    EXPECT_TRUE(bob.hears());

    const QString id = alice.calls.call->id;
    runTask(alice.calls.hangup());
    // Two requests were made, but video never came on, so the record stays that of a voice call.
    EXPECT_FALSE(service.calls().find(id)->endedWithVideo);
}

TEST_F(CallEndToEndTest, AMutedPeerIsSilentButStillThere) {
    ASSERT_NO_FATAL_FAILURE(talk());
    bob.calls.toggleMute();
    // Compares two totals of received audio taken 500 ms apart: 9000 and 9000 is silence, 9000 and
    // 9400 is not. It runs events meanwhile, so each try takes that long.
    const auto silent = [&] {
        const qint64 before = alice.audioReceived();
        runEventsFor(500ms);
        return alice.audioReceived() == before;
    };
    // Waited for because audio sent before the mute may still arrive during the first try.
    EXPECT_TRUE(waitUntil(silent));
    EXPECT_TRUE(bob.hears()) << "only bob's microphone is off";
    // Long enough for a silent link to count as lost: the keepalives hold it.
    runEventsFor(WebRtcMedia::aliveCheck * (WebRtcMedia::silentChecks + 2));
    // A muted microphone must not look like a broken link, which would have moved the call to
    // recovering.
    EXPECT_EQ(alice.calls.phase, CallPhase::active);
    bob.calls.toggleMute();
    EXPECT_TRUE(alice.hears());
}

TEST_F(CallEndToEndTest, APictureThatStopsIsShownAsStalled) {
    // Placed with video from the start, so no request has to be accepted first.
    ASSERT_NO_FATAL_FAILURE(talk(true));
    ASSERT_TRUE(alice.sees());
    ASSERT_TRUE(alice.calls.showPeerVideo());
    EXPECT_FALSE(alice.calls.peerVideoPaused());

    // Bob's video stops without a word on the control channel.
    bob.engine.latest->setCameraSending(false);
    // Alice can tell this only from a count of frames that no longer grows over several readings,
    // hence the long limit.
    ASSERT_TRUE(waitUntil([&] { return alice.calls.stalled; }, linkLimit));
    EXPECT_TRUE(alice.calls.peerVideoPaused());
    EXPECT_EQ(alice.calls.phase, CallPhase::active) << "the audio still flows";
    bob.engine.latest->setCameraSending(true);
    // New frames alone clear the stall; no message and no action by the user is needed.
    EXPECT_TRUE(waitUntil([&] { return !alice.calls.stalled; }, linkLimit));
}

} // namespace call_video_e2e_test
