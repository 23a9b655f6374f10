/*
 * Splits text into grapheme clusters, decides which of them are emoji, and sets those runs in the
 * colour emoji font. Drawing lays the whole text out as one line, with the emoji runs passed to
 * the layout as format ranges, so the remaining characters keep the caller's font. Nothing is kept
 * between calls.
 */
#include "emoji_text.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace toolkit {
namespace {

// The characters below U+1F000 that are emoji by default, without a presentation selector (Unicode's
// Emoji_Presentation property): watches, hourglasses, zodiac signs, coffee, check marks, stars...
bool presentsAsEmoji(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> ranges[]{
        {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
        {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
        {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
        {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
        {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
        {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}};
    return std::ranges::any_of(ranges, [c](const auto &range) { return c >= range.first && c <= range.second; });
}

} // namespace

bool isEmojiCluster(QStringView cluster) {
    if (cluster.isEmpty())
        return false;
    // Converting to UCS-4 first joins surrogate pairs: U+1F600 takes two QChars, and neither half
    // alone would fall in the ranges below.
    const char32_t first = QStringView(cluster).toUcs4().value(0);
    if ((first >= 0x1F000 && first <= 0x1FAFF) || presentsAsEmoji(first))
        return true;
    // Catches sequences that start with an ordinary character: "1" followed by U+FE0F and U+20E3
    // counts as emoji, while a plain "1" does not.
    return cluster.contains(QChar(0xFE0F)) || cluster.contains(QChar(0x200D));
}

QList<QTextLayout::FormatRange> emojiRanges(const QString &text) {
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat emoji;
    emoji.setFontFamilies({QStringLiteral("Noto Color Emoji")});
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder returns -1 once past the last boundary, which also ends the loop for an empty
    // text.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (isEmojiCluster(QStringView(text).mid(start, end - start))) {
            // Adjacent emoji share one range: two of two QChars each, at 0 and 2, become a single
            // range at 0 of length 4.
            if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start)
                ranges.last().length += static_cast<int>(end - start);
            else
                ranges.append({static_cast<int>(start), static_cast<int>(end - start), emoji});
        }
        start = end;
    }
    return ranges;
}

void drawCentredText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color) {
    QTextLayout layout(text, font);
    layout.setFormats(emojiRanges(text));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than a line of interface text, so nothing wraps; the real extent for centring
    // comes from naturalTextWidth().
    line.setLineWidth(1e6);
    layout.endLayout();
    const qreal width = line.naturalTextWidth();
    const QPointF origin(box.center().x() - width / 2, box.center().y() - line.height() / 2);
    painter.save();
    painter.setPen(color);
    layout.draw(&painter, origin);
    painter.restore();
}

} // namespace toolkit
