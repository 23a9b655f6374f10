// What each added participant of a group call costs this device: meshes of
// 2, 4 and 6 local clients, every pair joined by a real media link that
// sends a 320x240 test picture and test sound, all in this process. Reports
// the CPU (in cores) and the resident memory of the running mesh, in total
// and per link.
#include "api/detached.h"
#include "calls/call_logging.h"
#include "calls/webrtc_media.h"
#include "gst_peer_session.h"
#include "run_task.h"
#include "api/json.h"
#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

const auto measured = benchSize<std::chrono::milliseconds>(3s, 200ms);

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &value) { return value.tv_sec + value.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files under /proc report no size: read them whole.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// One local participant: the capture link that holds the devices, and a
// link to every other participant that borrows them.
struct Participant {
    std::unique_ptr<WebRtcMedia> capture;
    std::vector<std::unique_ptr<WebRtcMedia>> links;
};

CaptureSources testSources() {
    return {QStringLiteral("audiotestsrc is-live=true wave=sine"),
            QStringLiteral("videotestsrc is-live=true ! video/x-raw,width=320,height=240")};
}

// Joins two participants' new links: offer, answer and the candidates of
// each going straight to the other.
void link(GstPeerEngine &engine, Participant &a, Participant &b, int &connected) {
    auto &offerer = a.links.emplace_back(std::make_unique<WebRtcMedia>(engine, false, false, testSources()));
    auto &answerer = b.links.emplace_back(std::make_unique<WebRtcMedia>(engine, false, false, testSources()));
    offerer->useCaptureOf(*a.capture);
    answerer->useCaptureOf(*b.capture);
    for (auto [from, to] : {std::pair{offerer.get(), answerer.get()}, std::pair{answerer.get(), offerer.get()}}) {
        WebRtcMedia::Callbacks callbacks;
        callbacks.onIce = [to](const Json &candidate) { runDetached(to->addIce(candidate), lcCalls(), "bench: ice: "); };
        callbacks.onLink = [&connected](CallLink state) {
            if (state == CallLink::connected)
                ++connected;
        };
        from->connect(Json::array(), std::move(callbacks));
        runTask(from->sendVideo(true));
    }
    const Json offer = runTask(offerer->createOffer());
    const Json answer = runTask(answerer->acceptOffer(offer));
    runTask(offerer->acceptAnswer(answer));
}

void BM_GroupCallMesh(benchmark::State &state) {
    const int size = static_cast<int>(state.range(0));
    const int links = size * (size - 1);  // both ends of every pair
    GstPeerEngine engine;
    for (auto _ : state) {
        const double memoryBefore = residentMb();
        std::vector<Participant> mesh(size);
        for (Participant &participant : mesh) {
            participant.capture = std::make_unique<WebRtcMedia>(engine, false, false, testSources());
            runTask(participant.capture->openMic());
            runTask(participant.capture->openCamera());
        }
        int connected = 0;
        for (int a = 0; a < size; ++a)
            for (int b = a + 1; b < size; ++b)
                link(engine, mesh[a], mesh[b], connected);
        if (!waitUntil([&] { return connected >= links; }, 60s)) {
            state.SkipWithError("the mesh did not connect");
            break;
        }
        // Video flows on every link before the measurement (a loaded
        // machine takes a while to start its encoders), then settles.
        const auto videoFlows = [&mesh] {
            for (Participant &participant : mesh)
                for (auto &media : participant.links)
                    if (runTask(media->framesReceived()) == 0)
                        return false;
            return true;
        };
        if (!waitUntil(videoFlows, 60s)) {
            state.SkipWithError("no video arrived");
            break;
        }
        runEventsFor(1s);

        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        runEventsFor(measured);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        const double cores = (cpuSeconds() - cpuBefore) / wall.count();
        const double memory = residentMb() - memoryBefore;
        state.SetIterationTime(wall.count());
        state.counters["cpu_cores"] = cores;
        state.counters["cpu_cores_per_link"] = cores / links;
        state.counters["rss_mb"] = memory;
        state.counters["rss_mb_per_link"] = memory / links;

        for (Participant &participant : mesh) {
            for (auto &media : participant.links)
                runTask(media->close());
            runTask(participant.capture->close());
        }
    }
}

BENCHMARK(BM_GroupCallMesh)->DenseRange(2, benchSize(6, 2), 2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
