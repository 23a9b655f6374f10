// Remote audio of a call plays on the process's audio output. The output is
// chosen once per process, so these tests have a process of their own, in
// which a sound server runs before anything plays.
#include "gst_audio_output.h"
#include "media_link_ends.h"
#include "private_pulse_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace media_links;

// Listens to what plays into the test server's null sink.
class MediaSinkMonitor {
public:
    MediaSinkMonitor() {
        const std::string description = std::string("pulsesrc device=") + PrivatePulseServer::sink +
                                        ".monitor ! audioconvert ! audio/x-raw,format=S16LE,channels=1 ! "
                                        "appsink name=heard sync=false";
        _pipeline = gst_parse_launch(description.c_str(), nullptr);
        _sink = gst_bin_get_by_name(GST_BIN(_pipeline), "heard");
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }
    ~MediaSinkMonitor() {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_sink);
        gst_object_unref(_pipeline);
    }
    MediaSinkMonitor(const MediaSinkMonitor &) = delete;
    MediaSinkMonitor &operator=(const MediaSinkMonitor &) = delete;

    // The loudest sample heard over that span, from 0 to 1; the event loop
    // runs meanwhile.
    double loudest(std::chrono::milliseconds span) {
        int peak = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < span.count()) {
            QCoreApplication::processEvents();
            GstSample *sample = nullptr;
            g_signal_emit_by_name(_sink, "try-pull-sample", GST_MSECOND * 20, &sample);
            if (!sample)
                continue;
            GstMapInfo map;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto *samples = reinterpret_cast<const qint16 *>(map.data);
                for (gsize i = 0; i < map.size / sizeof(qint16); ++i)
                    peak = std::max(peak, std::abs(int(samples[i])));
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
        return peak / 32768.0;
    }

private:
    GstElement *_pipeline = nullptr;
    GstElement *_sink = nullptr;
};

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
