/*
 * Breaks text into a limited number of lines and paints them. elidedLines repeatedly asks fitting
 * how many characters the next line holds and hands the last line to elidedStart if text remains.
 * Measuring and drawing both go through OneLine, so emoji have the same widths in both.
 */
#include "elided_text.h"

#include "emoji_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace toolkit {
namespace {

const QString ellipsis = QStringLiteral("…");

// A one-line layout of `text` with its emoji in the colour font.
class OneLine {
public:
    // The formats and options have to be set before beginLayout, as the line is shaped with them.
    // If no line can be created, the accessors report 0.
    OneLine(const QString &text, const QFont &font, qreal width, const QTextOption &option) : _layout(text, font) {
        _layout.setFormats(emojiRanges(text));
        _layout.setTextOption(option);
        _layout.beginLayout();
        _line = _layout.createLine();
        if (_line.isValid())
            _line.setLineWidth(width);
        _layout.endLayout();
    }

    int length() const { return _line.isValid() ? _line.textLength() : 0; }
    qreal naturalWidth() const { return _line.isValid() ? _line.naturalTextWidth() : 0; }
    void draw(QPainter &painter, const QPointF &origin) const { _layout.draw(&painter, origin); }

private:
    QTextLayout _layout;
    QTextLine _line;
};

int fitting(const QString &text, const QFont &font, qreal width, QTextOption::WrapMode wrap) {
    QTextOption option;
    option.setWrapMode(wrap);
    return OneLine(text, font, width, option).length();
}

// The start of `text` that, followed by an ellipsis, fits `width`. Measured
// whole, since cutting a word changes how joined scripts shape its end.
QString elidedStart(const QString &text, const QFont &font, qreal width) {
    // Room for the ellipsis is set aside first, which gives a first guess that the loop below can
    // only shorten.
    QString start = text.left(fitting(text, font, width - QFontMetricsF(font).horizontalAdvance(ellipsis),
                                      QTextOption::WrapAnywhere)).trimmed();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    while (!start.isEmpty() && OneLine(start + ellipsis, font, width, option).naturalWidth() > width) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, start);
        // Cuts back by whole graphemes, so a combined emoji or an accented letter is not split. If
        // nothing fits, the lone ellipsis is returned.
        graphemes.toEnd();
        start = start.left(graphemes.toPreviousBoundary()).trimmed();
    }
    return start + ellipsis;
}

} // namespace

QStringList elidedLines(const QString &text, const QFont &font, qreal width, int maxLines) {
    QStringList lines;
    QString rest = text.trimmed();
    rest.replace(QLatin1Char('\n'), QChar::LineSeparator);  // the only break QTextLayout makes
    while (!rest.isEmpty() && lines.size() < maxLines) {
        const bool last = lines.size() == maxLines - 1;
        // The last line may break inside a word, so a length short of the rest means that text is
        // left over.
        int length = fitting(rest, font, width, last ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Without progress the loop would never end.
        if (length <= 0)
            break;
        // A line break still ahead also counts as remaining text, so an ellipsis can appear on a
        // line that had room to spare.
        if (last && length < rest.size()) {
            lines << elidedStart(rest, font, width);
            break;
        }
        lines << rest.left(length).trimmed();
        rest = rest.mid(length).trimmed();
    }
    return lines;
}

void drawElidedLines(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &color,
                     int maxLines, Qt::Alignment horizontal) {
    const qreal spacing = QFontMetricsF(font).lineSpacing();
    painter.save();
    painter.setPen(color);
    qreal y = box.top();
    for (const QString &line : elidedLines(text, font, box.width(), maxLines)) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        // Decided for each line from its own characters, so lines of one text can run in different
        // directions.
        const bool rightToLeft = line.isRightToLeft();
        option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        Qt::Alignment alignment = horizontal & Qt::AlignHorizontal_Mask;
        // Left and right swap for right-to-left lines; centre passes through unchanged.
        if (rightToLeft && (alignment & (Qt::AlignLeft | Qt::AlignRight)))
            alignment = alignment & Qt::AlignLeft ? Qt::AlignRight : Qt::AlignLeft;
        option.setAlignment(alignment);
        OneLine(line, font, box.width(), option).draw(painter, QPointF(box.left(), y));
        y += spacing;
    }
    painter.restore();
}

} // namespace toolkit
