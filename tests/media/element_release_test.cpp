// Closing media links releases every GStreamer element that they made. The
// leaks tracer of GStreamer counts the elements alive; it must be on before
// GStreamer starts, so these tests have a process of their own.
#include "media_link_ends.h"

#include <QByteArray>

#include <gst/gst.h>

#include <map>
#include <optional>
#include <string>

namespace {

using namespace media_links;

class TracedGStreamer final : public ::testing::Environment {
public:
    void SetUp() override { qputenv("GST_TRACERS", "leaks(filters=GstElement)"); }
};
const auto *const tracedGStreamer = ::testing::AddGlobalTestEnvironment(new TracedGStreamer);

// The elements alive now, counted by type; none without the tracer.
std::optional<std::map<std::string, int>> liveElements() {
    std::optional<std::map<std::string, int>> live;
    GList *tracers = gst_tracing_get_active_tracers();
    for (GList *item = tracers; item; item = item->next) {
        if (g_strcmp0(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") != 0)
            continue;
        live.emplace();
        GstStructure *info = nullptr;
        g_signal_emit_by_name(item->data, "get-live-objects", &info);
        const GValue *objects = gst_structure_get_value(info, "live-objects-list");
        for (guint i = 0; objects && i < gst_value_list_get_size(objects); ++i) {
            const GstStructure *object = gst_value_get_structure(gst_value_list_get_value(objects, i));
            const GValue *element = gst_structure_get_value(object, "object");
            if (!element)
                continue;
            ++(*live)[G_OBJECT_TYPE_NAME(g_value_get_object(element))];
            // The report holds its objects without a reference of its own
            // (GStreamer 1.22.0), yet freeing it drops one.
            g_object_ref(g_value_get_object(element));
        }
        gst_structure_free(info);
    }
    g_list_free_full(tracers, gst_object_unref);
    return live;
}

struct Ending {
    const char *name;
    bool negotiated;  // else the links close before any offer, as a call that was never answered
    // Else the links go without anyone awaiting their close, as when a call
    // ends and the program quits: the engine's stopped() is awaited instead.
    bool closeAwaited = true;
};

void PrintTo(const Ending &ending, std::ostream *out) {
    *out << ending.name;
}

class MediaElementRelease : public ::testing::TestWithParam<Ending> {};

TEST_P(MediaElementRelease, CloseReleasesEveryElement) {
    RecordingEngine engine;  // starts GStreamer with the tracer
    const auto before = liveElements();
    ASSERT_TRUE(before) << "the leaks tracer is not on";
    {
        DataUsage usage;
        End caller(engine, usage, false);
        End callee(engine, usage, false);
        for (End *end : {&caller, &callee}) {
            runTask(end->media.openMic());
            runTask(end->media.openCamera());
            runTask(end->media.sendVideo(true));
        }
        connectTo(engine, caller, callee, Json::array());
        connectTo(engine, callee, caller, Json::array());
        if (GetParam().negotiated) {
            negotiate(caller, callee);
            ASSERT_TRUE(framesGrow(callee));
            ASSERT_TRUE(grows([&] { return audioBuffers(caller); }));
        }
        EXPECT_NE(liveElements(), before) << "the links made elements";
        if (GetParam().closeAwaited)
            for (End *end : {&caller, &callee})
                runTask(end->media.close());
    }
    if (!GetParam().closeAwaited)
        engine.stopped().waitForFinished();
    EXPECT_EQ(liveElements(), before);
}

INSTANTIATE_TEST_SUITE_P(Endings, MediaElementRelease,
                         ::testing::Values(Ending{"AfterMediaFlowed", true}, Ending{"BeforeAnyOffer", false},
                                           Ending{"LeftToTheEngineAfterMediaFlowed", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
