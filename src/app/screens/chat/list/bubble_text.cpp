/*
 * Lays out one message's text with emoji, links and search hits as format ranges, measures it with
 * room for a footer, paints it and finds the link under a point. heightForWidth creates the lines
 * that paint and hitAt use, so it has to run before them.
 */
#include "screens/chat/list/bubble_text.h"

#include "state/links.h"
#include "state/message_search.h"
#include "toolkit/emoji_text.h"

#include <QPainter>
#include <QTextLine>

#include <cmath>

BubbleText::BubbleText(QString text, QFont font, QColor color, QSize footerReserve, std::optional<QString> searchQuery)
    : _text(std::move(text)), _font(std::move(font)), _color(std::move(color)), _reserve(footerReserve) {
    _layout.setText(_text);
    _layout.setFont(_font);
    QTextOption option;
    // A word longer than the line may break anywhere, so a long link stays within the bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats = toolkit::emojiRanges(_text);
    for (const TextRange &link : findLinks(_text)) {
        QTextLayout::FormatRange range;
        range.start = link.start;
        range.length = link.end - link.start;
        range.format.setFontUnderline(true);
        formats.append(range);
        // Kept so that hitAt can match positions without searching the text for links again.
        _links.append({range.start, range.length});
    }
    if (searchQuery) {
        for (const TextRange &hit : matchRanges(_text, *searchQuery)) {
            QTextLayout::FormatRange range;
            range.start = hit.start;
            range.length = hit.end - hit.start;
            range.format.setBackground(QColor::fromRgba(0xFFFFD54F));
            // A hit has its own text colour because the bubble's colour may not be readable on the
            // highlight.
            range.format.setForeground(Qt::black);
            formats.append(range);
        }
    }
    _layout.setFormats(formats);
}

int BubbleText::heightForWidth(int width) {
    // An unchanged width returns the stored height and keeps the existing lines.
    if (width == _width)
        return _height;
    _width = width;
    _layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    qreal last = 0;
    qreal lastHeight = 0;
    for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        last = line.naturalTextWidth();
        lastHeight = line.height();
    }
    _layout.endLayout();
    // The footer sits at the end of the last line when it fits there, else on a line of its own.
    if (last + _reserve.width() <= width) {
        widest = std::max(widest, last + _reserve.width());
        y = std::max(y, y - lastHeight + _reserve.height());
    } else {
        widest = std::max<qreal>(widest, _reserve.width());
        y += _reserve.height();
    }
    // Rounded up so that a fraction of a pixel is not lost, but never wider than the width given.
    _usedWidth = std::min(width, int(std::ceil(widest)));
    _height = int(std::ceil(y));
    return _height;
}

void BubbleText::paint(QPainter &painter, const QRect &rect) {
    painter.save();
    painter.setPen(_color);
    // Only the rectangle's corner matters here; the wrapping was settled by heightForWidth.
    _layout.draw(&painter, rect.topLeft());
    painter.restore();
}

// The point is relative to the text's own top left corner, not to where paint placed it.
ChatRowHit BubbleText::hitAt(const QPoint &point) const {
    for (int i = 0; i < _layout.lineCount(); ++i) {
        const QTextLine line = _layout.lineAt(i);
        if (!line.rect().contains(point))
            continue;
        const int at = line.xToCursor(point.x());
        // The end is exclusive: a link at 4 with length 6 answers for positions 4 to 9.
        for (const auto &[start, length] : _links)
            if (at >= start && at < start + length)
                return {QStringLiteral("link"), _text.mid(start, length)};
    }
    return {};
}
