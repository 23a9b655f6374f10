#include "screens/chat/painted/text_block.h"

#include <QPainter>

void TextBlock::setText(const QString &text, const QFont &font, const QTextOption &option,
                        const QList<QTextLayout::FormatRange> &formats) {
    _text = text;
    _font = font;
    // QTextLayout breaks lines only at the line separator; both have one unit, so indexes stay.
    QString forLayout = text;
    forLayout.replace(u'\n', QChar::LineSeparator);
    emoji_pictures::Prepared prepared = emoji_pictures::prepare(forLayout, font);
    _emoji = prepared.emoji;
    _layout.clearLayout();
    _layout.setText(prepared.text);
    _layout.setFont(font);
    _layout.setTextOption(option);
    _layout.setFormats(formats + prepared.formats);
}

qreal TextBlock::layOut(qreal width) {
    _layout.beginLayout();
    qreal y = 0;
    _widest = 0;
    for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition({0, y});
        y += line.height();
        _widest = std::max(_widest, line.naturalTextWidth());
    }
    _layout.endLayout();
    _places = emoji_pictures::places(_text, _layout, _emoji);
    return y;
}

void TextBlock::draw(QPainter &painter, const QPointF &origin, const QRectF &clip) const {
    // Lines outside what the painter may touch are skipped (a long text is often mostly out of view).
    QRectF shown = clip;
    if (painter.hasClipping()) {
        const QRectF allowed = painter.clipBoundingRect();
        shown = shown.isNull() ? allowed : shown.intersected(allowed);
        if (shown.isEmpty())
            return;
    }
    _layout.draw(&painter, origin, {}, shown);
    emoji_pictures::draw(painter, _places, origin, _font);
}
