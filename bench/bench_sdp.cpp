// Rewriting a remote session description that names many video payload
// types: the time grows with the description's length, not its square.
#include "calls/sdp_adjust.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

// A video section with the given number of VP8 payload types, half of them
// without a format line.
QString videoSection(int types) {
    QStringList lines{QStringLiteral("v=0"), QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF"),
                      QStringLiteral("c=IN IP4 0.0.0.0")};
    for (int type = 0; type < types; ++type) {
        lines.append(QStringLiteral("a=rtpmap:%1 VP8/90000").arg(type));
        if (type % 2 == 0)
            lines.append(QStringLiteral("a=fmtp:%1 max-fs=12288").arg(type));
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void VideoStartRewrite(benchmark::State &state) {
    const QString sdp = videoSection(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(videoStartSdp(sdp, 300));
    state.SetComplexityN(state.range(0));
    state.counters["sdp_kb"] = double(sdp.size()) / 1024;
}
BENCHMARK(VideoStartRewrite)->RangeMultiplier(4)->Range(64, 16384)->Complexity();

}  // namespace
