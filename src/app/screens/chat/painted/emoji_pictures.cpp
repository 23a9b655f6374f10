/*
 * Swaps the emoji of a text for placeholders before layout and paints pictures over them
 * afterwards. prepare makes the text and formats for the layout, places reads from the finished
 * layout where the placeholders landed, and draw puts the pictures there. prepare and draw need
 * the same font, because both derive the picture size from it.
 */
#include "screens/chat/painted/emoji_pictures.h"

#include "toolkit/emoji_glyphs.h"
#include "toolkit/emoji_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace emoji_pictures {
namespace {

// Stands for an emoji in the layout: a no-break space, then word joiners (zero width, no break) up to its length.
constexpr char16_t holder = 0x00A0;
constexpr char16_t joiner = 0x2060;

// A font set in points has a pixel size of -1; then 0.8 of its line height serves, so a height of
// 20 gives 16.
int pixelSizeOf(const QFont &font) {
    return font.pixelSize() > 0 ? font.pixelSize() : qRound(QFontMetricsF(font).height() * 0.8);
}

}  // namespace

Prepared prepare(const QString &text, const QFont &font) {
    Prepared prepared{text, {}, {}};
    const QFontMetricsF metrics(font);
    const qreal holderWidth = metrics.horizontalAdvance(QChar(holder));
    const int pixelSize = pixelSizeOf(font);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        // Views the untouched input, so writing placeholders into prepared.text does not disturb
        // the clusters.
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (toolkit::isEmojiCluster(cluster)) {
            const Emoji emoji{static_cast<int>(start), static_cast<int>(end - start)};
            prepared.emoji.append(emoji);
            prepared.text[start] = QChar(holder);
            for (qsizetype i = start + 1; i < end; ++i)
                prepared.text[i] = QChar(joiner);
            QTextCharFormat width;
            width.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            // The spacing is added to the holder's own advance: an emoji 20 wide over a space of 4
            // needs 16.
            width.setFontLetterSpacing(toolkit::emoji_glyphs::advance(cluster.toString(), pixelSize) - holderWidth);
            prepared.formats.append({emoji.start, 1, width});
        }
        start = end;
    }
    return prepared;
}

QList<Place> places(const QString &text, const QTextLayout &layout, const QList<Emoji> &emoji) {
    QList<Place> result;
    for (const Emoji &one : emoji) {
        // The holder is the emoji's first unit, so one character is enough to find its baseline.
        // An emoji without a glyph position gets no place.
        for (const QGlyphRun &run : layout.glyphRuns(one.start, 1)) {
            if (run.positions().isEmpty())
                continue;
            // Needs the original text: the laid-out one has only placeholders here.
            result.append({text.mid(one.start, one.length), run.positions().first()});
            break;
        }
    }
    return result;
}

void draw(QPainter &painter, const QList<Place> &places, const QPointF &origin, const QFont &font) {
    if (places.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixelSize = pixelSizeOf(font);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Place &place : places) {
        const toolkit::emoji_glyphs::Picture picture = toolkit::emoji_glyphs::picture(place.emoji, pixelSize, ratio);
        // drawImage takes the top left corner, so the ascent lifts the picture from the baseline.
        painter.drawImage(origin + place.baseline - QPointF(0, picture.ascent), picture.image);
    }
    painter.restore();
}

}  // namespace emoji_pictures
