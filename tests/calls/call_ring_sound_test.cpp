// The ring and ringback tones of a call play on a real sound server through
// the audio player plug-in while the call rings, and stop once it is answered.
#include "build_paths.h"
#include "call_controller_fixture.h"

#include "calls/audio_call_player.h"
#include "gst_audio_player.h"
#include "pulse_sink_monitor.h"

using namespace std::chrono_literals;

namespace {

class CallRingSoundTest : public CallControllerTest {
protected:
    CallRingSoundTest() {
        soundPlayers = [this] {
            return std::make_unique<AudioCallPlayer>(players.create(appAssetsFolder()));
        };
    }
    void SetUp() override {
        ASSERT_TRUE(pulse.running()) << "the test's PulseAudio server does not start";
        gst_init(nullptr, nullptr);
        monitor.emplace();
    }

    bool heard() {
        bool loud = false;
        waitUntil([&] { return loud = loud || monitor->loudest(300ms) > 0.05; }, 8s);
        return loud;
    }
    // Silent for a whole round of the tone, once what the monitor held passed.
    bool silentForARound() {
        waitUntil([&] { return monitor->loudest(300ms) < 0.005; }, 3s);
        return monitor->loudest(4500ms) < 0.005;
    }

    PrivatePulseServer pulse;
    std::optional<MediaSinkMonitor> monitor;
    GstAudioPlayers players;
};

TEST_F(CallRingSoundTest, TheRingtoneSoundsWhileACallRingsAndStopsOnceAnswered) {
    EXPECT_LT(monitor->loudest(300ms), 0.005) << "silence before the call";
    ringHere();
    ASSERT_EQ(calls.phase, CallPhase::incoming);
    EXPECT_TRUE(heard());
    acceptAndTakeOffer();
    EXPECT_TRUE(silentForARound());
}

TEST_F(CallRingSoundTest, TheRingbackSoundsWhileTheCalleeRingsAndStopsOnceAccepted) {
    placeCall();
    ASSERT_EQ(calls.phase, CallPhase::outgoing);
    EXPECT_TRUE(heard());
    peerAccepts();
    EXPECT_TRUE(silentForARound());
}

} // namespace
