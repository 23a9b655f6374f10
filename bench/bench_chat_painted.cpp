// The cost of a message's text in the conversation: building the piece, laying it out at a bubble's width, and
// painting it, for the kinds of text a conversation holds.
#include "bench_run.h"
#include "screens/chat/painted/expandable_text.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

enum Kind { shortText, linksAndEmoji, longCollapsed, longWithHits, rightToLeft, emojiOnly, linksOnly, longExpanded };

QString textOf(Kind kind) {
    const QString paragraph = QStringLiteral("Une phrase assez longue avec des accents : crème brûlée, château. ");
    switch (kind) {
    case shortText: return QStringLiteral("On se voit demain ?");
    case linksAndEmoji: return QStringLiteral("Regarde https://velmora.app/help et www.example.org 🎉😀☕ à plus");
    case longCollapsed:
    case longWithHits:
    case longExpanded: return paragraph.repeated(30);
    case rightToLeft: return QStringLiteral("שלום! מה שלומך היום? ראו https://a.example/x 🙂");
    case emojiOnly: return QStringLiteral("On se voit demain ? 🎉");
    case linksOnly: return QStringLiteral("Regarde https://velmora.app/help et www.example.org à plus");
    }
    return {};
}

MessageTextStyle style() {
    QFont font;
    font.setPixelSize(15);
    return {font, Qt::black, Qt::blue, QSize(60, 16)};
}

std::unique_ptr<ExpandableText> piece(Kind kind) {
    auto text = std::make_unique<ExpandableText>(1, textOf(kind), style(), QLocale(QStringLiteral("fr")));
    if (kind == longWithHits)
        text->setSearchQuery(QStringLiteral("creme"));
    text->setExpanded(kind == longExpanded);
    return text;
}

// A piece made and measured: what the list pays for a row coming into view.
void BM_MeasureText(benchmark::State &state) {
    const auto kind = static_cast<Kind>(state.range(0));
    for (auto _ : state) {
        const auto text = piece(kind);
        benchmark::DoNotOptimize(text->heightForWidth(500));
    }
}
BENCHMARK(BM_MeasureText)->DenseRange(shortText, longExpanded)->Unit(benchmark::kMicrosecond);

// Painting a measured piece: what every frame pays per row in view.
void BM_PaintText(benchmark::State &state) {
    const auto text = piece(static_cast<Kind>(state.range(0)));
    const int height = text->heightForWidth(500);
    QImage image(520, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (auto _ : state)
        text->paint(painter, QRect(0, 0, 500, height));
}
BENCHMARK(BM_PaintText)->DenseRange(shortText, longExpanded)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
