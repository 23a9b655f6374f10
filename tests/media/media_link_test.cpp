#include "calls/webrtc_media.h"
#include "gst_peer_session.h"
#include "run_task.h"
#include "state/data_usage.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Generous limits: the first offer makes a DTLS certificate, and CI machines
// are small and busy.
constexpr auto eventLimit = 30s;

CaptureSources testSources() {
    return {QStringLiteral("audiotestsrc is-live=true wave=sine"),
            QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1")};
}

// The plug-in's engine, keeping hold of each session it made so that a test
// can read the counters that the link does not expose (audio buffers).
class RecordingEngine final : public PeerEngine {
public:
    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override {
        auto session = _engine.createSession(config, std::move(events));
        sessions.push_back(session.get());
        return session;
    }
    std::vector<PeerSession *> sessions;

private:
    GstPeerEngine _engine;
};

// One end of a loopback call and what it was told.
struct End {
    End(PeerEngine &engine, DataUsage &usage) : media(engine, false, false, testSources(), &usage) {}
    WebRtcMedia media;
    std::vector<Json> control;
    bool controlOpen = false;
    std::optional<CallLink> link;
};

class MediaLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (End *end : {&caller, &callee})
            runTask(end->media.openMic());
        connectTo(caller, callee);
        connectTo(callee, caller);
        for (End *end : {&caller, &callee}) {
            runTask(end->media.openCamera());
            runTask(end->media.sendVideo(true));
        }
    }

    void TearDown() override {
        runTask(caller.media.close());
        runTask(callee.media.close());
    }

    void connectTo(End &self, End &other) {
        WebRtcMedia::Callbacks callbacks;
        callbacks.onControl = [&self](const Json &message) { self.control.push_back(message); };
        callbacks.onControlOpen = [&self] { self.controlOpen = true; };
        callbacks.onIce = [&other](const Json &candidate) { other.media.addIce(candidate); };
        callbacks.onLink = [&self](CallLink link) { self.link = link; };
        self.media.connect(Json::array(), std::move(callbacks));
    }

    void negotiate() {
        const Json offer = runTask(caller.media.createOffer(), eventLimit);
        const Json answer = runTask(callee.media.acceptOffer(offer), eventLimit);
        runTask(caller.media.acceptAnswer(answer), eventLimit);
    }

    static qint64 frames(End &end) { return runTask(end.media.framesReceived()); }
    qint64 audioBuffers(End &end) {
        PeerSession *session = engine.sessions.at(&end == &caller ? 0 : 1);
        // The engine answers on its own thread.
        return session->stats().result().audioBuffersReceived;
    }

    // True once the counter grows beyond what it read at first.
    template <typename Read>
    static bool grows(Read read) {
        const qint64 before = read();
        return waitUntil([&] { return read() > before + 5; }, eventLimit);
    }
    static bool framesGrow(End &end) {
        return grows([&] { return frames(end); });
    }

    // True once the counter has stood still over several readings in a row
    // (what is on its way when the sender stops may still arrive).
    template <typename Read>
    static bool settles(Read read) {
        qint64 last = read();
        int unchanged = 0;
        return waitUntil(
            [&] {
                QEventLoop pause;
                QTimer::singleShot(300ms, &pause, &QEventLoop::quit);
                pause.exec();
                const qint64 now = read();
                unchanged = now == last ? unchanged + 1 : 0;
                last = now;
                return unchanged >= 3;
            },
            eventLimit);
    }

    RecordingEngine engine;
    DataUsage usage;
    End caller{engine, usage};
    End callee{engine, usage};
};

TEST_F(MediaLinkTest, NegotiatesAndCarriesMediaAndControlBothWays) {
    EXPECT_FALSE(caller.media.sendControl(Json{{"t", "hello"}})) << "no channel before the offer";
    negotiate();
    ASSERT_TRUE(waitUntil([&] { return caller.link == CallLink::connected && callee.link == CallLink::connected; },
                          eventLimit));
    ASSERT_TRUE(waitUntil([&] { return caller.controlOpen && callee.controlOpen; }, eventLimit));

    EXPECT_TRUE(framesGrow(caller));
    EXPECT_TRUE(framesGrow(callee));
    EXPECT_TRUE(grows([&] { return audioBuffers(caller); }));
    EXPECT_TRUE(grows([&] { return audioBuffers(callee); }));

    ASSERT_TRUE(caller.media.sendControl(Json{{"t", "mute"}, {"on", true}}));
    ASSERT_TRUE(callee.media.sendControl(Json{{"t", "camera"}, {"on", false}}));
    ASSERT_TRUE(waitUntil([&] { return !caller.control.empty() && !callee.control.empty(); }, eventLimit));
    EXPECT_EQ(callee.control.front(), (Json{{"t", "mute"}, {"on", true}}));
    EXPECT_EQ(caller.control.front(), (Json{{"t", "camera"}, {"on", false}}));

    const auto path = runTask(caller.media.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->kind, CallPathKind::local);
}

TEST_F(MediaLinkTest, MuteAndCameraOffStopWhatIsSent) {
    negotiate();
    const auto calleeAudio = [&] { return audioBuffers(callee); };
    ASSERT_TRUE(grows(calleeAudio));
    ASSERT_TRUE(framesGrow(callee));

    caller.media.setMuted(true);
    EXPECT_TRUE(settles(calleeAudio));
    caller.media.setMuted(false);
    EXPECT_TRUE(grows(calleeAudio));

    runTask(caller.media.closeCamera());
    EXPECT_FALSE(caller.media.hasCamera());
    EXPECT_TRUE(settles([&] { return frames(callee); }));
    EXPECT_TRUE(framesGrow(caller)) << "the other direction goes on";

    runTask(caller.media.openCamera());
    runTask(caller.media.sendVideo(true));
    EXPECT_TRUE(framesGrow(callee));
}

TEST_F(MediaLinkTest, CloseCountsTheDataAndEndsEverything) {
    negotiate();
    ASSERT_TRUE(framesGrow(callee));
    runTask(caller.media.close());
    runTask(caller.media.close());  // a second close changes nothing
    EXPECT_GT(usage.sent(DataKind::calls), 0);
    EXPECT_GT(usage.received(DataKind::calls), 0);
    EXPECT_FALSE(caller.media.sendControl(Json{{"t", "hello"}}));
    EXPECT_EQ(frames(caller), 0);
    EXPECT_FALSE(runTask(caller.media.path()).has_value());
    EXPECT_THROW(runTask(caller.media.createOffer()), std::logic_error);
}

} // namespace
