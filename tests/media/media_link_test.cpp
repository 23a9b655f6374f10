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

    // True once the end's received frames grow beyond what it had.
    static bool framesGrow(End &end) {
        const qint64 before = frames(end);
        return waitUntil([&] { return frames(end) > before + 5; }, eventLimit);
    }

    GstPeerEngine engine;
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

    ASSERT_TRUE(caller.media.sendControl(Json{{"t", "mute"}, {"on", true}}));
    ASSERT_TRUE(callee.media.sendControl(Json{{"t", "camera"}, {"on", false}}));
    ASSERT_TRUE(waitUntil([&] { return !caller.control.empty() && !callee.control.empty(); }, eventLimit));
    EXPECT_EQ(callee.control.front(), (Json{{"t", "mute"}, {"on", true}}));
    EXPECT_EQ(caller.control.front(), (Json{{"t", "camera"}, {"on", false}}));

    const auto path = runTask(caller.media.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->kind, CallPathKind::local);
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
