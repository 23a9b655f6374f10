/*
 * Compares the application's media link with a bare pair of webrtcbin elements fed by the same
 * test picture and tone, first for the time to the first video frame, then for CPU use while the
 * call runs. Both kinds of call exchange offer, answer and candidates inside this process.
 * LinkCall is driven by tasks and the event loop, whereas BareCall blocks on promises and counts
 * frames on GStreamer's streaming threads, hence its mutexes and atomics. A call is constructed,
 * set up once, and only then measured.
 */
#include "calls/webrtc_media.h"
#include "gst_peer_session.h"
#include "run_task.h"
#include "api/json.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QElapsedTimer>
#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Applies to each wait separately, not to the set-up as a whole.
constexpr auto setUpLimit = 30s;

// A live source is paced by the clock at 30 frames per second. Without that it would produce
// frames as fast as it could, and CPU use per second would mean little.
const QString benchCamera =
    QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=480,framerate=30/1");
const QString benchMicrophone = QStringLiteral("audiotestsrc is-live=true wave=sine");

// Counts the CPU time of all threads of the process, including GStreamer's. Only the difference
// between two readings is of use.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Two media links of this application connected on loopback, each sending a
// 640x480 camera at 30 frames per second and a microphone.
struct LinkCall {
    // Declared before the two ends, which are built on it, so it is also destroyed after them.
    GstPeerEngine engine;
    WebRtcMedia caller{engine, false, false, {benchMicrophone, benchCamera}};
    WebRtcMedia callee{engine, false, false, {benchMicrophone, benchCamera}};

    // Candidates are wired up in both directions before any device opens, and both ends are
    // sending before setUpSeconds creates the offer.
    LinkCall() {
        connectTo(caller, callee);
        connectTo(callee, caller);
        for (WebRtcMedia *end : {&caller, &callee}) {
            runTask(end->openMic());
            runTask(end->openCamera());
            runTask(end->sendVideo(true));
        }
    }
    // Both ends are closed while both still exist, because the callback of each holds a reference
    // to the other.
    ~LinkCall() {
        runTask(caller.close());
        runTask(callee.close());
    }

    // Stands in for signalling: a candidate found by one end is handed straight to the other by a
    // function call. The other end is captured by reference and must outlive the connection.
    static void connectTo(WebRtcMedia &self, WebRtcMedia &other) {
        WebRtcMedia::Callbacks callbacks;
        callbacks.onIce = [&other](const Json &candidate) { other.addIce(candidate); };
        self.connect(Json::array(), std::move(callbacks));
    }

    // A missing renderer and a renderer without a picture both count as not yet showing video.
    bool calleeShowsVideo() const { return callee.remoteRenderer() && !callee.remoteRenderer()->frame().isNull(); }

    // From the offer to the callee's first frame on the event loop.
    std::optional<double> setUpSeconds() {
        QElapsedTimer clock;
        clock.start();
        const Json offer = runTask(caller.createOffer(), setUpLimit);
        const Json answer = runTask(callee.acceptOffer(offer), setUpLimit);
        runTask(caller.acceptAnswer(answer), setUpLimit);
        // The frame arrives as an event, which wakes the waiting loop.
        if (!waitUntil([&] { return calleeShowsVideo(); }, setUpLimit))
            return std::nullopt;
        return double(clock.nsecsElapsed()) / 1e9;
    }
};

// The same call as two bare webrtcbin elements in one pipeline, signalled
// directly: the engine's own cost, for comparison.
class BareCall {
public:
    BareCall() {
        // %1 is the camera, %2 the microphone and %3 the name of the webrtcbin they feed. The caps
        // after each payloader give webrtcbin the codec and payload type to negotiate. With at
        // most 30 frames between keyframes at 30 frames per second, a decoder waits about a second
        // at worst for one to start from.
        const QString peer = QStringLiteral(
            "%1 ! videoconvert ! vp8enc deadline=1 keyframe-max-dist=30 ! rtpvp8pay pt=96 ! "
            "application/x-rtp,media=video,encoding-name=VP8,payload=96 ! queue ! %3. "
            "%2 ! audioconvert ! audioresample ! opusenc ! rtpopuspay pt=111 ! "
            "application/x-rtp,media=audio,encoding-name=OPUS,payload=111 ! queue ! %3. ");
        const QString description = QStringLiteral("webrtcbin name=offerer bundle-policy=max-bundle "
                                                   "webrtcbin name=answerer bundle-policy=max-bundle ") +
                                    peer.arg(benchCamera, benchMicrophone, QStringLiteral("offerer")) +
                                    peer.arg(benchCamera, benchMicrophone, QStringLiteral("answerer"));
        _pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
        // The lookup returns a reference of its own, which the destructor releases.
        _ends[0].webrtc = gst_bin_get_by_name(GST_BIN(_pipeline), "offerer");
        _ends[1].webrtc = gst_bin_get_by_name(GST_BIN(_pipeline), "answerer");
        // The handlers are connected before the pipeline plays, so that no candidate or incoming
        // pad is missed. Each receives its own End, from which it reaches the opposite one.
        for (int i = 0; i < 2; ++i) {
            _ends[i].other = &_ends[1 - i];
            _ends[i].call = this;
            g_signal_connect(_ends[i].webrtc, "on-ice-candidate", G_CALLBACK(onCandidate), &_ends[i]);
            g_signal_connect(_ends[i].webrtc, "pad-added", G_CALLBACK(onIncoming), &_ends[i]);
        }
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }
    ~BareCall() {
        // Stopping comes first: callbacks and probes run on other threads and hold raw pointers
        // into this object.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        for (End &end : _ends)
            gst_object_unref(end.webrtc);
        gst_object_unref(_pipeline);
    }

    // From the offer to the answerer's first decoded frame.
    std::optional<double> setUpSeconds() {
        QElapsedTimer clock;
        clock.start();
        // The data channel is created before the offer so that the offer describes it.
        GstStructure *options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
        GstWebRTCDataChannel *channel = nullptr;
        g_signal_emit_by_name(_ends[0].webrtc, "create-data-channel", "control", options, &channel);
        gst_structure_free(options);
        GstWebRTCSessionDescription *offer = describe(_ends[0].webrtc, "create-offer", "offer");
        // The order matters: the answerer can only create an answer once it has the offer as its
        // remote description. Each description is applied to both ends and then freed once.
        setDescription(_ends[0], "set-local-description", offer);
        setDescription(_ends[1], "set-remote-description", offer);
        GstWebRTCSessionDescription *answer = describe(_ends[1].webrtc, "create-answer", "answer");
        setDescription(_ends[1], "set-local-description", answer);
        setDescription(_ends[0], "set-remote-description", answer);
        gst_webrtc_session_description_free(offer);
        gst_webrtc_session_description_free(answer);
        if (channel)
            g_object_unref(channel);
        // Frames are counted on streaming threads, not delivered as events, so this thread polls.
        // The sleep adds about a millisecond at most to the measured time.
        const auto deadline = std::chrono::steady_clock::now() + setUpLimit;
        while (_answererFrames == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        if (_answererFrames == 0)
            return std::nullopt;
        return double(clock.nsecsElapsed()) / 1e9;
    }

    qint64 framesReceived() const { return _answererFrames + _offererFrames; }

private:
    // One side of the call. The mutex guards remoteSet and pending, which the signalling thread
    // and the candidate callback both use.
    struct End {
        GstElement *webrtc = nullptr;
        End *other = nullptr;
        BareCall *call = nullptr;
        std::mutex mutex;
        bool remoteSet = false;
        std::vector<std::pair<guint, std::string>> pending;  // candidates before the remote description
    };

    // Blocks until webrtcbin has replied. The reply belongs to the promise, so the description is
    // copied out before the promise is released, and the caller must free that copy.
    static GstWebRTCSessionDescription *describe(GstElement *webrtc, const char *signal, const char *field) {
        GstPromise *promise = gst_promise_new();
        g_signal_emit_by_name(webrtc, signal, nullptr, promise);
        gst_promise_wait(promise);
        GstWebRTCSessionDescription *description = nullptr;
        gst_structure_get(gst_promise_get_reply(promise), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                          nullptr);
        gst_promise_unref(promise);
        return description;
    }

    static void setDescription(End &end, const char *signal, GstWebRTCSessionDescription *description) {
        GstPromise *promise = gst_promise_new();
        g_signal_emit_by_name(end.webrtc, signal, description, promise);
        gst_promise_wait(promise);
        gst_promise_unref(promise);
        // Candidates that came too early are added now. The lock is held from setting the flag
        // until the list is empty, so one arriving meanwhile waits and is then added directly:
        // none is lost or added twice.
        if (g_str_equal(signal, "set-remote-description")) {
            std::lock_guard lock(end.mutex);
            end.remoteSet = true;
            for (const auto &[line, text] : end.pending)
                g_signal_emit_by_name(end.webrtc, "add-ice-candidate", line, text.c_str());
            end.pending.clear();
        }
    }

    static void onCandidate(GstElement *, guint line, gchar *candidate, gpointer data) {
        // The candidate belongs to the end that found it but has to be added to the opposite one,
        // so that end's lock and list are used.
        End &target = *static_cast<End *>(data)->other;
        std::lock_guard lock(target.mutex);
        if (target.remoteSet)
            g_signal_emit_by_name(target.webrtc, "add-ice-candidate", line, candidate);
        else
            target.pending.emplace_back(line, candidate);
    }

    static void onIncoming(GstElement *webrtc, GstPad *pad, gpointer data) {
        // Only source pads carry received media.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        GstElement *decoder = gst_element_factory_make("decodebin", nullptr);
        // Connected before the decoder starts, so that its first pad is not missed. The same End
        // is passed on, which lets onDecoded tell the two sides apart.
        g_signal_connect(decoder, "pad-added", G_CALLBACK(onDecoded), data);
        gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(webrtc)), decoder);
        // An element added to a playing pipeline does not follow its state by itself; without this
        // it would process nothing.
        gst_element_sync_state_with_parent(decoder);
        GstPad *sink = gst_element_get_static_pad(decoder, "sink");
        gst_pad_link(pad, sink);
        gst_object_unref(sink);
    }

    static void onDecoded(GstElement *decoder, GstPad *pad, gpointer data) {
        End &end = *static_cast<End *>(data);
        GstCaps *caps = gst_pad_query_caps(pad, nullptr);
        // Decoded video has caps such as video/x-raw and audio such as audio/x-raw, so the prefix
        // is enough to tell them apart.
        const bool video = g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
        gst_caps_unref(caps);
        GstElement *sink = gst_element_factory_make("fakesink", nullptr);
        // The sink takes buffers as they come instead of holding them until their clock time, and
        // its state change does not wait for a first buffer. Audio gets a sink as well, so that
        // its pad is not left unlinked.
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(decoder)), sink);
        gst_element_sync_state_with_parent(sink);
        GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
        gst_pad_link(pad, sinkPad);
        gst_object_unref(sinkPad);
        if (video) {
            // The second end is the answerer, whose count ends the wait in setUpSeconds.
            std::atomic<qint64> &counter =
                &end == &end.call->_ends[1] ? end.call->_answererFrames : end.call->_offererFrames;
            gst_pad_add_probe(
                pad, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad *, GstPadProbeInfo *, gpointer frames) {
                    // Runs on a streaming thread for each decoded frame, which is why the counters
                    // are atomic.
                    ++*static_cast<std::atomic<qint64> *>(frames);
                    return GST_PAD_PROBE_OK;
                },
                &counter, nullptr);
        }
    }

    GstElement *_pipeline = nullptr;
    // Index 0 is the offerer and 1 the answerer. Signal handlers keep the addresses of these
    // elements, so the object must stay where it was built.
    End _ends[2];
    std::atomic<qint64> _answererFrames = 0;
    std::atomic<qint64> _offererFrames = 0;
};

// Offer to the first remote video frame: the media link (timed) and a bare
// webrtcbin pair built in the same run; "ratio" is link / bare.
void CallSetUp(benchmark::State &state) {
    double linkTotal = 0;
    double bareTotal = 0;
    for (auto _ : state) {
        std::optional<double> link;
        {
            // The scope ends the link's call before the bare one starts, so the two do not compete
            // for the processor.
            LinkCall call;
            link = call.setUpSeconds();
        }
        std::optional<double> bare;
        {
            BareCall call;
            bare = call.setUpSeconds();
        }
        if (!link || !bare) {
            state.SkipWithError("no video arrived");
            return;
        }
        // Only the link's set-up becomes the benchmark's time. Construction, teardown and the bare
        // call stay out of it, and the bare figure appears only in the counters.
        state.SetIterationTime(*link);
        linkTotal += *link;
        bareTotal += *bare;
    }
    const double runs = double(state.iterations());
    state.counters["link_ms"] = linkTotal / runs * 1000;
    state.counters["bare_ms"] = bareTotal / runs * 1000;
    // Above 1 the link is slower: 300 ms against 200 ms gives 1.5.
    state.counters["ratio"] = linkTotal / bareTotal;
}
BENCHMARK(CallSetUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(benchSize(5, 1));

// The process's CPU time per second of a running 640x480 call, both ends in
// this process (halve it for one end); argument 1: the bare webrtcbin pair.
void RunningCallCpu(benchmark::State &state) {
    const bool bare = state.range(0) == 1;
    std::optional<LinkCall> link;
    std::optional<BareCall> pair;
    if (bare) {
        // Only the chosen kind of call is built, in place, so the other adds no CPU time.
        pair.emplace();
        if (!pair->setUpSeconds()) {
            state.SkipWithError("no video arrived");
            return;
        }
    } else {
        link.emplace();
        if (!link->setUpSeconds()) {
            state.SkipWithError("no video arrived");
            return;
        }
    }
    runEventsFor(1s);  // past the start
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double before = processCpuSeconds();
        const auto measured = benchSize<std::chrono::milliseconds>(2s, 200ms);
        // The bare pair runs entirely on its own threads, so this one can sleep. The link needs
        // the event loop to keep turning, and that work belongs to its cost.
        if (bare)
            std::this_thread::sleep_for(measured);
        else
            runEventsFor(measured);
        cpu += processCpuSeconds() - before;
        // The elapsed time is measured, not assumed, because a wait can overrun.
        wall += double(clock.nsecsElapsed()) / 1e9;
    }
    // 0.5 s of CPU time over 2 s gives 0.25. With several busy threads the value can exceed 1.
    state.counters["cpu_s_per_s"] = cpu / wall;
}
BENCHMARK(RunningCallCpu)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(benchSize(3, 1));

} // namespace
