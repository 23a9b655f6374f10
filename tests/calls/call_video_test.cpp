// The control channel of a one-to-one call on virtual time: the hello, the
// voice-to-video handshake, the cameras and the microphone, as the peer's
// end of the channel sees them.
#include "call_controller_fixture.h"

using namespace std::chrono_literals;

namespace call_video_test {

// Serves both as the peer's hello and as the one expected from this side, since both ends send the
// same form.
Json hello(bool camera) {
    return Json{{"t", "hello"}, {"v", 1}, {"camera", camera}};
}

class CallVideoTest : public CallControllerTest {
protected:
    // A call placed here whose link came up and whose channel opened.
    void linkUp(bool video) {
        // Follows the order of a real call: accepted, answered, link up, and only then the control
        // channel, over which the hello goes out.
        placeCall(video);
        peerAccepts();
        peerAnswers();
        linkReports(CallLink::connected);
        link().openControl();
    }
    // A voice call with a peer that said hello without its camera.
    void voiceCallWithHello() {
        linkUp(false);
        link().receive(hello(false));
        // Forgets this side's own hello, so that a test's list of sent messages begins with the
        // first one it causes itself.
        link().controlSent.clear();
    }
    void peerSends(const Json &message) { link().receive(message); }
};

// The first half has a peer that answers the hello, the second one that stays silent until the
// waiting time is over.
TEST_F(CallVideoTest, TheHelloTellsWhetherVideoCanBeSent) {
    linkUp(true);
    // This side's hello goes out as soon as the channel opens, without waiting for the peer's.
    EXPECT_EQ(link().controlSent, std::vector<Json>{hello(true)});
    // Pending work is run first, so that a camera which starts too early would be seen by the
    // check below.
    settle();
    EXPECT_FALSE(link().cameraSending) << "no video before the peer said hello";
    peerSends(hello(true));
    EXPECT_EQ(calls.peerHello, true);
    EXPECT_TRUE(calls.showPeerVideo());
    EXPECT_TRUE(waitUntil([&] { return link().cameraSending; }));
    // The whole waiting time passes after the hello, which shows that the wait was called off;
    // otherwise video would drop to none here.
    clock.advance(CallService::helloTime);
    EXPECT_EQ(calls.video(), VideoState::on) << "the hello came in time";
    runTask(calls.hangup());

    // A video call with an older application falls back to voice.
    clock.advance(CallService::endedTime);
    // The time just passed lets the first call leave its ended phase, so that a second one can be
    // placed.
    linkUp(true);
    clock.advance(CallService::helloTime - 1ms);
    EXPECT_EQ(calls.video(), VideoState::on);
    // The value has three states: empty while waiting, true once a hello came, false when the time
    // ran out. One millisecond before the limit it is still empty.
    EXPECT_FALSE(calls.peerHello);
    clock.advance(1ms);
    EXPECT_EQ(calls.peerHello, false);
    EXPECT_EQ(calls.video(), VideoState::none);
    EXPECT_FALSE(calls.camera);
    EXPECT_EQ(calls.notice, QStringLiteral("call_video_old"));
    EXPECT_TRUE(calls.videoUsed) << "video was on at the start";
    clock.advance(CallService::noticeTime);
    // The notice goes away by itself, but peerHello stays false, which is why the request below is
    // still refused.
    EXPECT_FALSE(calls.notice);

    // Asking it for video only shows the notice again.
    runTask(calls.requestVideo());
    EXPECT_EQ(calls.video(), VideoState::none);
    EXPECT_EQ(calls.notice, QStringLiteral("call_video_old"));
    // The refusal is made on this side: a peer that said no hello is not sent a request it would
    // not understand.
    EXPECT_EQ(link().sent("video_request").size(), 0u);
}

// What happens to a voice call, one step after the other.
struct Step {
    // The first six kinds are actions of the user on this side; peer delivers a message, and wait
    // moves the virtual clock.
    enum Kind { request, cancel, accept, acceptWithoutCamera, decline, toggleCamera, peer, wait } kind;
    Json message = nullptr;  // for peer
    int ms = 0;               // for wait
};

// The expected values are those after the last step. The sent list has to match exactly, so an
// extra message fails a row just as a missing one does.
struct VideoCase {
    const char *name;
    std::vector<Step> steps;
    VideoState video;
    bool camera;
    std::optional<QString> notice;
    std::vector<Json> sent;  // on the control channel, in order
    bool withoutCamera = false;  // the device has none
};

Step peer(Json message) { return {Step::peer, std::move(message)}; }
// The null message only fills the place before ms, which is set by position.
Step waitMs(int ms) { return {Step::wait, nullptr, ms}; }
const Json videoRequest = {{"t", "video_request"}};
const Json videoCancel = {{"t", "video_cancel"}};
const Json videoDecline = {{"t", "video_decline"}};
// With camera false the peer agrees to video but sends no picture of its own.
Json videoAccept(bool camera) { return {{"t", "video_accept"}, {"camera", camera}}; }
Json cameraOn(bool on) { return {{"t", "camera"}, {"on", on}}; }
std::optional<QString> noticeOf(const char *key) { return QString::fromLatin1(key); }

class CallVideoStateTest : public CallVideoTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(CallVideoStateTest, FollowsTheHandshake) {
    const VideoCase &row = GetParam();
    // Set before any step, as asking and accepting both depend on whether the device has a camera.
    engine.hasCamera = !row.withoutCamera;
    // The peer's hello is needed: without it a request could not count on an answer.
    voiceCallWithHello();
    for (const Step &step : row.steps) {
        switch (step.kind) {
        case Step::request:
            runTask(calls.requestVideo());
            break;
        case Step::cancel:
            calls.cancelVideoRequest();
            break;
        case Step::accept:
            runTask(calls.acceptVideo());
            break;
        case Step::acceptWithoutCamera:
            runTask(calls.acceptVideo(false));
            break;
        case Step::decline:
            calls.declineVideo();
            break;
        case Step::toggleCamera:
            runTask(calls.toggleCamera());
            break;
        case Step::peer:
            peerSends(step.message);
            break;
        case Step::wait:
            clock.advance(std::chrono::milliseconds(step.ms));
            break;
        }
    }
    // Steps can leave work pending, so it is finished before the state is compared.
    settle();
    EXPECT_EQ(calls.video(), row.video);
    EXPECT_EQ(calls.camera, row.camera);
    EXPECT_EQ(calls.notice, row.notice);
    EXPECT_EQ(link().controlSent, row.sent);
    // The camera can be on without being sent: a caller still asking has it on while video is
    // requesting, so nothing goes out. After accepting for receiving only, video is on and the
    // camera is off, and again nothing does.
    EXPECT_EQ(link().cameraSending, row.video == VideoState::on && row.camera);
    EXPECT_EQ(calls.videoShown(), row.video == VideoState::on);
}

// A request stays open for 30 s: at 29,999 ms it still stands, at 30,000 ms the asking side gives
// up and sends a cancel, while the asked side just drops it silently. Two requests that cross
// count as consent on both sides. Video lasts as long as one camera is on: with the peer's on,
// switching the own one off keeps it, with the peer's off as well it ends. Without a camera a
// request is not sent at all, but a peer's request can still be accepted for receiving.
INSTANTIATE_TEST_SUITE_P(
    Handshake, CallVideoStateTest,
    ::testing::Values(
        VideoCase{"AskedAndAccepted", {{Step::request}, peer(videoAccept(true))}, VideoState::on, true, std::nullopt,
                  {videoRequest}},
        VideoCase{"AskedAndDeclined", {{Step::request}, peer(videoDecline)}, VideoState::none, false,
                  noticeOf("call_video_declined"), {videoRequest}},
        VideoCase{"StillAskingJustBeforeTheTime", {{Step::request}, waitMs(29'999)}, VideoState::requesting, true,
                  std::nullopt, {videoRequest}},
        VideoCase{"AskedWithoutAnswer", {{Step::request}, waitMs(30'000)}, VideoState::none, false,
                  noticeOf("call_video_no_answer"), {videoRequest, videoCancel}},
        VideoCase{"AskedAndWithdrawn", {{Step::request}, {Step::cancel}}, VideoState::none, false, std::nullopt,
                  {videoRequest, videoCancel}},
        VideoCase{"BothAskAtOnce", {{Step::request}, peer(videoRequest)}, VideoState::on, true, std::nullopt,
                  {videoRequest, videoAccept(true)}},
        VideoCase{"PeerAsksAndIsAccepted", {peer(videoRequest), {Step::accept}}, VideoState::on, true, std::nullopt,
                  {videoAccept(true)}},
        VideoCase{"AcceptedForReceivingOnly", {peer(videoRequest), {Step::acceptWithoutCamera}}, VideoState::on, false,
                  std::nullopt, {videoAccept(false)}},
        VideoCase{"PeerAsksAndIsDeclined", {peer(videoRequest), {Step::decline}}, VideoState::none, false,
                  std::nullopt, {videoDecline}},
        VideoCase{"PeerWithdraws", {peer(videoRequest), peer(videoCancel)}, VideoState::none, false, std::nullopt, {}},
        VideoCase{"NobodyDecides", {peer(videoRequest), waitMs(30'000)}, VideoState::none, false, std::nullopt, {}},
        VideoCase{"ARequestDuringVideoIsAcceptedAgain", {{Step::request}, peer(videoAccept(true)), peer(videoRequest)},
                  VideoState::on, true, std::nullopt, {videoRequest, videoAccept(true)}},
        VideoCase{"OwnCameraOffKeepsThePeersPicture", {{Step::request}, peer(videoAccept(true)), {Step::toggleCamera}},
                  VideoState::on, false, std::nullopt, {videoRequest, cameraOn(false)}},
        VideoCase{"BothCamerasOffEndVideo", {{Step::request}, peer(videoAccept(false)), {Step::toggleCamera}},
                  VideoState::none, false, std::nullopt, {videoRequest, cameraOn(false)}},
        VideoCase{"ThePeersCameraOffAfterTheOwnEndsVideo",
                  {{Step::request}, peer(videoAccept(true)), {Step::toggleCamera}, peer(cameraOn(false))},
                  VideoState::none, false, std::nullopt, {videoRequest, cameraOn(false)}},
        VideoCase{"CameraBackOn",
                  {{Step::request}, peer(videoAccept(true)), {Step::toggleCamera}, {Step::toggleCamera}},
                  VideoState::on, true, std::nullopt, {videoRequest, cameraOn(false), cameraOn(true)}},
        VideoCase{"ACameraMessageDuringVoiceIsIgnored", {peer(cameraOn(true)), {Step::toggleCamera}}, VideoState::none,
                  false, std::nullopt, {}},
        VideoCase{"NoCameraToAskWith", {{Step::request}}, VideoState::none, false, noticeOf("call_no_camera"), {}, true},
        VideoCase{"NoCameraToAcceptWith", {peer(videoRequest), {Step::accept}}, VideoState::on, false,
                  noticeOf("call_no_camera"), {videoAccept(false)}, true}),
    [](const ::testing::TestParamInfo<VideoCase> &info) { return std::string(info.param.name); });

// Muting switches the microphone of the link off and on in place; the control channel stays empty,
// so the peer only notices the silence.
TEST_F(CallVideoTest, MuteStaysWithThisSideOfAOneToOneCall) {
    voiceCallWithHello();
    ASSERT_TRUE(link().microphoneEnabled());
    calls.toggleMute();
    EXPECT_TRUE(calls.muted);
    EXPECT_FALSE(link().microphoneEnabled());
    EXPECT_TRUE(link().controlSent.empty()) << "the peer is not told";
    calls.toggleMute();
    EXPECT_TRUE(link().microphoneEnabled());
}

TEST_F(CallVideoTest, ThePeersPictureStallsAndComesBack) {
    linkUp(true);
    peerSends(hello(true));
    // A fixed total stands for a picture that no longer moves. The first poll stores 40, the
    // second finds 40 once, the third finds it twice, and only then is the picture stalled.
    link().stats.videoFramesReceived = 40;
    clock.advance(CallService::pathPoll);  // first reading
    settle();
    clock.advance(CallService::pathPoll);  // the same total once
    settle();
    // One unchanged reading is not enough, so a short gap between frames does not flicker as a
    // stall.
    EXPECT_FALSE(calls.stalled);
    clock.advance(CallService::pathPoll);  // twice: 6 s without a new frame
    ASSERT_TRUE(waitUntil([&] { return calls.stalled; }));
    EXPECT_TRUE(calls.peerVideoPaused());
    // A stalled picture counts as paused but keeps its place on the screen; only the peer's camera
    // going off would take it away.
    EXPECT_TRUE(calls.showPeerVideo());

    // A single new frame, 41 after 40, is enough to end the stall.
    link().stats.videoFramesReceived = 41;
    clock.advance(CallService::pathPoll);
    ASSERT_TRUE(waitUntil([&] { return !calls.stalled; }));

    // A pause or a camera message clears a stall at once.
    for (const Json &message : {cameraOn(true), Json{{"t", "video_paused"}, {"on", true}}}) {
        // Three polls leave room for a new first reading and two unchanged ones, while the total
        // stays at 41. The pause has to be the second message, as no stall would be found after
        // it.
        clock.advance(CallService::pathPoll * 3);
        ASSERT_TRUE(waitUntil([&] { return calls.stalled; }));
        peerSends(message);
        EXPECT_FALSE(calls.stalled) << message.dump();
    }
    // The stall is gone, so this can only come from the pause that the peer announced.
    EXPECT_TRUE(calls.peerVideoPaused()) << "paused by the peer";
    clock.advance(CallService::pathPoll * 3);
    settle();
    EXPECT_FALSE(calls.stalled) << "a paused picture is not watched";
}

TEST_F(CallVideoTest, ThePathIsReadWhileTheCallRuns) {
    ringHere();
    acceptAndTakeOffer();
    // Set before the link is reported as connected, so that the first reading already finds it.
    link().stats.path = CallPath{CallPathKind::relay, QStringLiteral("udp"), 12};
    linkReports(CallLink::connected);
    ASSERT_TRUE(waitUntil([&] { return calls.path.has_value(); }));
    EXPECT_EQ(calls.path, link().stats.path);

    // Past the wait for the peer's hello, which notifies of its own.
    clock.advance(CallService::helloTime);
    settle();
    // Taken only after the hello wait has run out, since its own notification would otherwise be
    // counted against the path.
    const int before = notifications;
    int measures = 0;
    // The connection ends with this object. It is declared after the counter and so destroyed
    // before it, which keeps the lambda from touching a counter that is gone.
    QObject watcher;
    QObject::connect(&calls, &CallService::pathChanged, &watcher, [&] { ++measures; });
    clock.advance(CallService::pathPoll);
    settle();
    // The reading equals the stored path, so neither the general notification nor pathChanged is
    // raised.
    EXPECT_EQ(notifications, before) << "an unchanged path does not notify";
    EXPECT_EQ(measures, 0);
    // A new round-trip time is news of the path alone, not of the whole call.
    link().stats.path->rttMs = 40;
    clock.advance(CallService::pathPoll);
    ASSERT_TRUE(waitUntil([&] { return calls.path && calls.path->rttMs == 40; }));
    // Exactly one signal for the change from 12 to 40 ms, while the general count stays where it
    // was.
    EXPECT_EQ(measures, 1);
    EXPECT_EQ(notifications, before);
    link().stats.path->rttMs = 60;
    linkReports(CallLink::disconnected);  // the poll goes on while recovering
    clock.advance(CallService::pathPoll);
    // The third value, 60 ms, can only come from a poll made after the link was lost.
    ASSERT_TRUE(waitUntil([&] { return calls.path && calls.path->rttMs == 60; }));

    runTask(calls.hangup());
    // The path belongs to the running call and is cleared with it, so that a later call does not
    // show an old one.
    EXPECT_FALSE(calls.path);
}

} // namespace call_video_test
