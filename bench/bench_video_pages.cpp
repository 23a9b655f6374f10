// What the video pages cost per frame: a 640x480 frame drawn over a
// 1200x800 one-to-one page (cover-scaled, low filtering), and six such frames
// drawn into the tiles of a group grid of the same size.
//
// Then the whole way of a call's pictures, against GStreamer's own video
// sink: the same VP8 streams of a moving 640x480 test pattern, decoded, once
// handed over as this application takes them (an app sink, one copy) and
// painted as the pages paint them, once converted to the X display's pixels,
// scaled to the page or the tile and shown by GStreamer's sink (ximagesink on
// an X display when it is installed, else fakevideosink, which the label
// names). Each reports
// "frame_ms", the wall time per frame of a stream, and "cpu_ms_per_frame",
// the process's CPU time (all threads) per frame of a stream.
#include "calls/ui/call_video_layout.h"
#include "gst_support.h"
#include "widgets/video_frame_view.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

QImage testFrame() {
    QImage frame(640, 480, QImage::Format_RGBX8888);
    QPainter painter(&frame);
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    for (int bar = 0; bar < 7; ++bar)
        painter.fillRect(bar * 640 / 7, 0, 640 / 7 + 1, 480, bars[bar]);
    return frame;
}

void BM_OneToOneMainPicture(benchmark::State &state) {
    const QImage frame = testFrame();
    QImage window(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&window);
        paintVideoCover(painter, QRectF(window.rect()), frame, true);
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(BM_OneToOneMainPicture)->Unit(benchmark::kMillisecond);

void BM_SixTileGrid(benchmark::State &state) {
    const QImage frame = testFrame();
    QImage window(1200, 800, QImage::Format_ARGB32_Premultiplied);
    const QList<QRect> tiles = groupGridTiles(window.size(), 6);
    for (auto _ : state) {
        QPainter painter(&window);
        for (const QRect &tile : tiles)
            paintVideoCover(painter, QRectF(tile), frame, false);
        benchmark::DoNotOptimize(window.constBits());
    }
}
BENCHMARK(BM_SixTileGrid)->Unit(benchmark::kMillisecond);

const QSize pageSize(1200, 800);

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

GstElement *launch(const std::string &description) {
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline || error) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        throw std::runtime_error(description + ": " + message);
    }
    return pipeline;
}

GstElement *byName(GstElement *pipeline, const std::string &name) {
    GstElement *element = gst_bin_get_by_name(GST_BIN(pipeline), name.c_str());
    if (!element)
        throw std::runtime_error("no element " + name);
    return element;
}

// The call's stream, encoded once: a moving test pattern as VP8 buffers.
class Vp8Stream {
public:
    explicit Vp8Stream(int frames) {
        gst_init(nullptr, nullptr);
        GstElement *pipeline = launch("videotestsrc num-buffers=" + std::to_string(frames) +
                                      " pattern=smpte horizontal-speed=4 ! video/x-raw,width=640,height=480,framerate=30/1"
                                      " ! vp8enc deadline=1 ! appsink name=out sync=false");
        GstElement *out = byName(pipeline, "out");
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        while (GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(out))) {
            if (!_caps)
                _caps = gst_caps_ref(gst_sample_get_caps(sample));
            _buffers.push_back(gst_buffer_ref(gst_sample_get_buffer(sample)));
            gst_sample_unref(sample);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(out);
        gst_object_unref(pipeline);
        if (int(_buffers.size()) != frames)
            throw std::runtime_error("the encoder gave " + std::to_string(_buffers.size()) + " frames");
    }
    ~Vp8Stream() {
        for (GstBuffer *buffer : _buffers)
            gst_buffer_unref(buffer);
        if (_caps)
            gst_caps_unref(_caps);
    }
    Vp8Stream(const Vp8Stream &) = delete;
    Vp8Stream &operator=(const Vp8Stream &) = delete;

    int frames() const { return int(_buffers.size()); }

    // Queues the whole stream into an app source, then its end.
    void feed(GstElement *source) const {
        gst_app_src_set_caps(GST_APP_SRC(source), _caps);
        g_object_set(source, "format", GST_FORMAT_TIME, "max-bytes", guint64(0), nullptr);
        for (GstBuffer *buffer : _buffers)
            gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_ref(buffer));
        gst_app_src_end_of_stream(GST_APP_SRC(source));
    }

private:
    GstCaps *_caps = nullptr;
    std::vector<GstBuffer *> _buffers;
};

const Vp8Stream &callStream() {
    static const Vp8Stream stream(benchSize(150, 3));
    return stream;
}

// GStreamer's own sink for the comparison: a window of the X display when it can.
std::string gstreamerSink() {
    static const std::string sink = [] {
        gst_init(nullptr, nullptr);
        GstElementFactory *x = gst_element_factory_find("ximagesink");
        const bool onX = x && qEnvironmentVariableIsSet("DISPLAY");
        if (x)
            gst_object_unref(x);
        return std::string(onX ? "ximagesink" : "fakevideosink");
    }();
    return sink;
}

// Plays the streams through the pipeline to its end, `show` taking the
// decoded frames as they come; adds the wall and CPU time it took to `times`
// and answers the wall time.
struct PlayTimes {
    double wall = 0;
    double cpu = 0;
    int frames = 0;
};

double play(GstElement *pipeline, int streams, const std::function<void()> &show, PlayTimes &times) {
    for (int stream = 0; stream < streams; ++stream) {
        GstElement *source = byName(pipeline, "in" + std::to_string(stream));
        callStream().feed(source);
        gst_object_unref(source);
    }
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("the pipeline does not play: " + pipelineError(pipeline).toStdString());
    show();
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool failed = GST_MESSAGE_TYPE(end) == GST_MESSAGE_ERROR;
    gst_message_unref(end);
    gst_object_unref(bus);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    times.wall += wall;
    times.cpu += processCpuSeconds() - cpuStart;
    times.frames += callStream().frames();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    if (failed)
        throw std::runtime_error("the pipeline failed");
    return wall;
}

void report(benchmark::State &state, const PlayTimes &times) {
    if (times.frames == 0)
        return;
    state.counters["frame_ms"] = times.wall * 1e3 / times.frames;
    state.counters["cpu_ms_per_frame"] = times.cpu * 1e3 / times.frames;
}

// Where each stream shows: the whole page, or the tiles of the grid.
QList<QRect> placesOf(int streams) {
    return streams == 1 ? QList<QRect>{QRect(QPoint(), pageSize)} : groupGridTiles(pageSize, streams);
}

// This application's way: decoded into an app sink, copied once into an
// image, cover-painted into the page.
void BM_CallPicturesPaintedByThePages(benchmark::State &state) {
    const int streams = int(state.range(0));
    const QList<QRect> places = placesOf(streams);
    std::string description;
    for (int stream = 0; stream < streams; ++stream)
        description += "appsrc name=in" + std::to_string(stream) +
                       " ! vp8dec ! videoconvert ! video/x-raw,format=RGBx ! appsink name=out" +
                       std::to_string(stream) + " sync=false max-buffers=2 ";
    QImage window(pageSize, QImage::Format_ARGB32_Premultiplied);
    PlayTimes times;
    try {
        callStream();
        for (auto _ : state) {
            GstElement *pipeline = launch(description);
            std::vector<GstElement *> sinks;
            for (int stream = 0; stream < streams; ++stream)
                sinks.push_back(byName(pipeline, "out" + std::to_string(stream)));
            int shown = 0;
            const double wall = play(pipeline, streams, [&] {
                // A frame of every stream in turn, as the event loop paints them.
                for (bool more = true; more;) {
                    QPainter painter(&window);
                    for (int stream = 0; stream < streams; ++stream) {
                        GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sinks[stream]));
                        if (!sample) {
                            more = false;
                            continue;
                        }
                        const QImage frame = imageOf(sample);
                        gst_sample_unref(sample);
                        paintVideoCover(painter, QRectF(places[stream]), frame, false);
                        ++shown;
                    }
                }
                benchmark::DoNotOptimize(window.constBits());
            }, times);
            for (GstElement *sink : sinks)
                gst_object_unref(sink);
            gst_object_unref(pipeline);
            if (shown != streams * callStream().frames())
                throw std::runtime_error("painted " + std::to_string(shown) + " frames");
            state.SetIterationTime(wall);
        }
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    report(state, times);
}

// GStreamer's way: the same streams decoded, converted to the pixels of a
// 24-bit X display, scaled to the page or the tile and shown by its own video
// sink.
void BM_CallPicturesInGStreamersSink(benchmark::State &state) {
    const int streams = int(state.range(0));
    const QList<QRect> places = placesOf(streams);
    std::string description;
    for (int stream = 0; stream < streams; ++stream)
        description += "appsrc name=in" + std::to_string(stream) +
                       " ! vp8dec ! videoconvert ! videoscale ! video/x-raw,format=BGRx,width=" +
                       std::to_string(places[stream].width()) + ",height=" + std::to_string(places[stream].height()) +
                       " ! " + gstreamerSink() + " sync=false ";
    state.SetLabel(gstreamerSink());
    PlayTimes times;
    try {
        callStream();
        for (auto _ : state) {
            GstElement *pipeline = launch(description);
            const double wall = play(pipeline, streams, [] {}, times);
            gst_object_unref(pipeline);
            state.SetIterationTime(wall);
        }
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    report(state, times);
}

// One stream (a one-to-one call), six (a grid of six people).
BENCHMARK(BM_CallPicturesPaintedByThePages)->Arg(1)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallPicturesInGStreamersSink)->Arg(1)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
