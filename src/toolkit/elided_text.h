#pragma once

#include <QStringList>

class QColor;
class QFont;
class QPainter;
class QRectF;

namespace toolkit {

// `text` broken into at most `maxLines` lines of `width` pixels in `font`, at
// word boundaries where it can; the last line ends in an ellipsis when the
// text goes on. Emoji are measured in the colour emoji font they are drawn in.
QStringList elidedLines(const QString &text, const QFont &font, qreal width, int maxLines);

// Draws those lines down from the top of `box`, one line spacing apart, emoji
// in colour. Each line runs in its own direction: `horizontal` (left, right or
// centre) is the alignment of left-to-right text and mirrors for right-to-left
// text, whose ellipsis then ends it on the left.
void drawElidedLines(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
                     int maxLines, Qt::Alignment horizontal = Qt::AlignLeft);

} // namespace toolkit
