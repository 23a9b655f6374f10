// Remote audio of a call plays on the process's audio output. The output is
// chosen once per process, so these tests have a process of their own, in
// which a sound server runs before anything plays.
#include "gst_audio_output.h"
#include "media_link_ends.h"
#include "private_pulse_server.h"
#include "pulse_sink_monitor.h"

namespace {

using namespace media_links;

TEST(MediaAudioOutput, RemoteAudioPlaysOnTheSoundServer) {
    PrivatePulseServer pulse;
    ASSERT_TRUE(pulse.running()) << "no PulseAudio server can run: pulseaudio is missing";
    RecordingEngine engine;  // initialises GStreamer
    EXPECT_STREQ(audioOutputName(), "pulsesink");
    MediaSinkMonitor monitor;
    EXPECT_LT(monitor.loudest(300ms), 0.01) << "silence before the call";

    // Only one end has a microphone: the other plays what it hears.
    DataUsage usage;
    End speaking(engine, usage, false);
    End listening(engine, usage, false);
    runTask(speaking.media.openMic());
    connectTo(engine, speaking, listening, Json::array());
    connectTo(engine, listening, speaking, Json::array());
    negotiate(speaking, listening);
    ASSERT_TRUE(grows([&] { return audioBuffers(listening); }));
    // The server starts playing a new stream once it has buffered a little.
    EXPECT_TRUE(waitUntil([&] { return monitor.loudest(500ms) > 0.1; }, eventLimit))
        << "the other end's tone reaches the sink";

    for (End *end : {&speaking, &listening})
        runTask(end->media.close());
}

} // namespace
