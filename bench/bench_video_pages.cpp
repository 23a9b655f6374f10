// What the video pages cost the event loop per frame: a 640x480 frame
// drawn over a 1200x800 one-to-one page (cover-scaled, low filtering), and
// six such frames drawn into the tiles of a group grid of the same size.
#include "calls/ui/call_video_layout.h"
#include "widgets/video_frame_view.h"

#include "bench_run.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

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

} // namespace
