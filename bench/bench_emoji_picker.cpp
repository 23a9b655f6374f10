// The emoji picker: opening it on its biggest tab and scrolling that tab end
// to end frame by frame, and one search keystroke, against painting the same
// emoji in a plain grid with the colour emoji font in the same run.
#include "bench_run.h"
#include "emoji_catalog.h"
#include "emoji_grid.h"
#include "installed_emoji_picker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int columns = 9;
constexpr int side = 420;

EmojiPickerConfig config() {
    EmojiPickerConfig config;
    config.columns = columns;
    config.height = side;
    config.initialCategory = EmojiCategory::smileys;
    config.background = QColor(0xee, 0xed, 0xf4);
    config.accent = QColor(0x41, 0x5f, 0x91);
    config.icon = QColor(0x44, 0x47, 0x4e);
    config.divider = QColor(0xc4, 0xc6, 0xd0);
    return config;
}

struct Picker {
    QTemporaryDir folder;
    InstalledEmojiPicker picker{folder.filePath(QStringLiteral("recent.json"))};
    std::unique_ptr<QWidget> view;

    void open() {
        view.reset(picker.createView(config(), {}, nullptr));
        view->resize(side, side);
    }
    EmojiGrid *grid(const char *key = "emoji-grid") const {
        return view->findChild<EmojiGrid *>(QString::fromLatin1(key));
    }
};

void paintFrame(QWidget *widget, QImage &frame) {
    frame.fill(Qt::white);
    widget->render(&frame);
}

// The frames of a scroll through the smileys tab, a row a frame; a few in a smoke run.
int rowsToScroll(const EmojiGrid *grid) {
    const int rows = int((grid->cells().size() + columns - 1) / columns);
    return benchSize(rows, 3);
}

// Making the picker and painting its first frame.
void BM_OpenPicker(benchmark::State &state) {
    Picker picker;
    QImage frame(side, side, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        picker.open();
        paintFrame(picker.view.get(), frame);
    }
}
BENCHMARK(BM_OpenPicker)->Unit(benchmark::kMillisecond);

// One frame of the picker's grid while it scrolls through the smileys, a row at a time, top to bottom.
void BM_ScrollPicker(benchmark::State &state) {
    Picker picker;
    picker.open();
    EmojiGrid *grid = picker.grid();
    QImage frame(side, side, QImage::Format_ARGB32_Premultiplied);
    const int step = side / columns;
    const int frames = rowsToScroll(grid);
    qint64 painted = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        for (int row = 0; row < frames; ++row) {
            grid->scrollTo(row * step);
            paintFrame(grid->viewport(), frame);
        }
        painted += frames;
    }
    state.counters["frame_us"] = double(clock.nsecsElapsed()) / 1000.0 / double(std::max<qint64>(1, painted));
}
BENCHMARK(BM_ScrollPicker)->Unit(benchmark::kMillisecond);

// The same emoji in a plain grid: each one drawn as text in the colour emoji font.
void BM_ScrollPlainGrid(benchmark::State &state) {
    const QList<const CatalogEmoji *> emoji = EmojiCatalog::installed().inCategory(EmojiCategory::smileys);
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(28);
    QImage frame(side, side, QImage::Format_ARGB32_Premultiplied);
    const qreal cell = qreal(side) / columns;
    const int rows = int((emoji.size() + columns - 1) / columns);
    const int frames = benchSize(rows, 3);
    const int visibleRows = int(side / cell) + 2;
    qint64 painted = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        for (int top = 0; top < frames; ++top) {
            frame.fill(Qt::white);
            QPainter painter(&frame);
            painter.setFont(font);
            for (int row = top; row < std::min(rows, top + visibleRows); ++row)
                for (int column = 0; column < columns; ++column) {
                    const qsizetype index = qsizetype(row) * columns + column;
                    if (index < emoji.size())
                        painter.drawText(QRectF(column * cell, (row - top) * cell, cell, cell), Qt::AlignCenter,
                                         emoji[index]->text);
                }
        }
        painted += frames;
    }
    state.counters["frame_us"] = double(clock.nsecsElapsed()) / 1000.0 / double(std::max<qint64>(1, painted));
}
BENCHMARK(BM_ScrollPlainGrid)->Unit(benchmark::kMillisecond);

// One keystroke in the search field: the search over every emoji's names, the results and their first frame.
void BM_SearchKeystroke(benchmark::State &state) {
    Picker picker;
    picker.open();
    picker.view->findChild<QAbstractButton *>(QStringLiteral("emoji-search"))->click();
    auto *field = picker.view->findChild<QLineEdit *>(QStringLiteral("emoji-search-field"));
    EmojiGrid *results = picker.grid("emoji-search-results");
    QImage frame(side, side, QImage::Format_ARGB32_Premultiplied);
    const QStringList keystrokes{QStringLiteral("c"), QStringLiteral("ca"), QStringLiteral("cat")};
    qsizetype next = 0;
    for (auto _ : state) {
        field->setText(keystrokes[next++ % keystrokes.size()]);
        paintFrame(results->viewport(), frame);
    }
    if (results->cells().isEmpty())
        state.SkipWithError("the search found nothing");
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
