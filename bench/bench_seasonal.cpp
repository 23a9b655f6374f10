// Frame time of the seasonal decorations at a window's size: the fireworks at
// their busiest and the snow, each against painting the same number of plain
// discs one by one; the work an idle, hidden snow fall does, and the share of
// a core it takes over a while, hidden or shown; a message bubble's cap of
// snow, made once and then only drawn; and a frame of a list's large header
// while it shrinks, over the winter header picture or plain.
#include "bench_run.h"
#include "seasonal/fireworks.h"
#include "seasonal/frame_clock.h"
#include "seasonal/snow_cap.h"
#include "seasonal/snow_fall.h"
#include "seasonal/winter_look.h"
#include "widgets/avatar.h"
#include "widgets/chat_list_parts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

QSize windowSize() { return benchSize(QSize(1200, 800), QSize(120, 80)); }

std::vector<seasonal::FireworksShell> shells() {
    QRandomGenerator random(7);
    return seasonal::makeFireworksShells(random);
}

// The busiest moment of a show: the most discs in one frame.
double busiestProgress(const std::vector<seasonal::FireworksShell> &shows, QSizeF size) {
    double best = 0;
    std::size_t most = 0;
    for (int i = 0; i <= 700; ++i) {
        const std::size_t count = seasonal::fireworksDiscs(shows, i / 700.0, size).size();
        if (count > most) {
            most = count;
            best = i / 700.0;
        }
    }
    return best;
}

void paintPlainDiscs(QPainter &painter, const seasonal::Discs &discs) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < discs.size(); ++i) {
        const auto &m = discs.transforms()[i];
        const double radius = m[0] * 32;
        painter.setBrush(discs.colors()[i]);
        painter.drawEllipse(QPointF(m[2] + radius, m[3] + radius), radius, radius);
    }
}

// A moment of a show: arg 0 the busiest moment of a real show (its shells
// launched one after another), arg 1 the most a paint can hold, all nine
// shells bursting together 0.2 s ago with their sparks' full trails (about
// 9 x 120 x 9 discs).
struct FireworksMoment {
    std::vector<seasonal::FireworksShell> shows;
    double v = 0;
};
FireworksMoment fireworksMoment(const benchmark::State &state, QSizeF size) {
    FireworksMoment moment{shells()};
    if (state.range(0) == 0) {
        moment.v = busiestProgress(moment.shows, size);
        return moment;
    }
    for (seasonal::FireworksShell &shell : moment.shows)
        shell.start = 0;
    moment.v = (0.75 + 0.2) * 1000 / seasonal::Fireworks::showMs;
    return moment;
}

void BM_FireworksFrame(benchmark::State &state) {
    const QSize size = windowSize();
    const FireworksMoment moment = fireworksMoment(state, size);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    for (auto _ : state)
        seasonal::paintFireworks(painter, size, moment.shows, moment.v, true);
    state.counters["discs"] = static_cast<double>(seasonal::fireworksDiscs(moment.shows, moment.v, size).size());
}
BENCHMARK(BM_FireworksFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FireworksAsPlainDiscs(benchmark::State &state) {
    const QSize size = windowSize();
    const FireworksMoment moment = fireworksMoment(state, size);
    const seasonal::Discs discs = seasonal::fireworksDiscs(moment.shows, moment.v, size);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (auto _ : state)
        paintPlainDiscs(painter, discs);
    state.counters["discs"] = static_cast<double>(discs.size());
}
BENCHMARK(BM_FireworksAsPlainDiscs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SnowFrame(benchmark::State &state) {
    const QSize size = windowSize();
    QRandomGenerator random(7);
    const auto flakes = seasonal::makeFlakes(seasonal::snowFlakeCount(size, state.range(0) != 0), random);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    double t = 1.0;
    for (auto _ : state) {
        seasonal::paintSnow(painter, size, flakes, t, state.range(0) != 0 ? std::optional(seasonal::SnowFall::greetingBurst)
                                                                          : std::nullopt);
        t += 0.033;
    }
    state.counters["flakes"] = static_cast<double>(flakes.size());
}
BENCHMARK(BM_SnowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SnowAsPlainDiscs(benchmark::State &state) {
    const QSize size = windowSize();
    QRandomGenerator random(7);
    const auto flakes = seasonal::makeFlakes(seasonal::snowFlakeCount(size, state.range(0) != 0), random);
    const seasonal::Discs discs = seasonal::snowDiscs(size, flakes, 1.0);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    for (auto _ : state)
        paintPlainDiscs(painter, discs);
    state.counters["flakes"] = static_cast<double>(flakes.size());
}
BENCHMARK(BM_SnowAsPlainDiscs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A snow fall in a hidden window: the event loop should find nothing to do
// (no timer, no repaint). Reports the events processed per pass.
void BM_HiddenSnowIdle(benchmark::State &state) {
    seasonal::SnowFall snow;
    snow.resize(windowSize());
    snow.show();
    snow.hide();
    for (auto _ : state)
        QCoreApplication::processEvents();
    state.counters["running"] = snow.frameClock().running() ? 1 : 0;
    if (snow.frameClock().running())
        state.SkipWithError("the frame clock runs while hidden");
}
BENCHMARK(BM_HiddenSnowIdle)->Unit(benchmark::kMicrosecond);

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The share of a core the process takes while the event loop runs for a
// while beside a window-sized snow fall: hidden (0), which must be next to
// nothing, or shown (1), falling at the frame clock's pace.
void BM_SnowCpuShare(benchmark::State &state) {
    const bool shown = state.range(0) != 0;
    seasonal::SnowFall snow;
    snow.resize(windowSize());
    snow.show();
    if (!shown)
        snow.hide();
    const int ms = benchSize(2000, 50);
    double share = 0;
    for (auto _ : state) {
        const double cpu = processCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        share = (processCpuSeconds() - cpu) / (ms / 1000.0);
    }
    state.counters["core_percent"] = 100 * share;
    state.counters["running"] = snow.frameClock().running() ? 1 : 0;
}
BENCHMARK(BM_SnowCpuShare)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// A bubble's cap of snow: making its picture (the outline, the blurred
// shadow and the snow), which a bubble does once for its width, theme and
// pixel ratio ...
void BM_BubbleCapPicture(benchmark::State &state) {
    const int width = int(state.range(0));
    for (auto _ : state) {
        seasonal::SnowCapPicture cap(42, 5.5, 9, seasonal::snowCapReach(5.5));
        benchmark::DoNotOptimize(cap.at(width, true, 1.0));
    }
}
BENCHMARK(BM_BubbleCapPicture)->Arg(120)->Arg(520)->Unit(benchmark::kMicrosecond);

// ... and drawing it, which every frame with the bubble in view does.
void BM_BubbleCapDraw(benchmark::State &state) {
    const int width = int(state.range(0));
    seasonal::SnowCapPicture cap(42, 5.5, 9, seasonal::snowCapReach(5.5));
    QImage canvas(600, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    for (auto _ : state)
        painter.drawPixmap(10, 20, cap.at(width, true, 1.0));
}
BENCHMARK(BM_BubbleCapDraw)->Arg(120)->Arg(520)->Unit(benchmark::kMicrosecond);

// The large header of a list repainted at each step of its shrinking as the
// list scrolls: arg 1 in the winter look (its picture covers each new
// height anew), arg 0 plain.
void BM_ListHeaderShrinkFrame(benchmark::State &state) {
    const bool winter = state.range(0) != 0;
    ChatListHeader header(0, winter);
    header.setTitle(QStringLiteral("Conversations"));
    header.resize(benchSize(420, 120), header.maxExtent());
    QImage canvas(header.width(), header.maxExtent(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        header.setShrinkOffset(step++ % (header.titleBand() + 1));
        header.resize(header.width(), header.height());
        header.render(&canvas);
    }
    // Without the pictures in "data/app_assets" beside the program the winter look paints its veils only.
    state.counters["picture"] = winter && !brandAssetPath(seasonal::winterAsset(QStringLiteral("head"), false)).isEmpty();
}
BENCHMARK(BM_ListHeaderShrinkFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
