#include "emoji_text.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace toolkit {

bool isEmojiCluster(QStringView cluster) {
    if (cluster.isEmpty())
        return false;
    const char32_t first = QStringView(cluster).toUcs4().value(0);
    if (first >= 0x1F000 && first <= 0x1FAFF)
        return true;
    return cluster.contains(QChar(0xFE0F)) || cluster.contains(QChar(0x200D));
}

QList<QTextLayout::FormatRange> emojiRanges(const QString &text) {
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat emoji;
    emoji.setFontFamilies({QStringLiteral("Noto Color Emoji")});
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        if (isEmojiCluster(QStringView(text).mid(start, end - start))) {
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
