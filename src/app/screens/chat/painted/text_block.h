#pragma once

#include "screens/chat/painted/emoji_pictures.h"

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

class QPainter;

// A plain text laid out in lines of one width, line breaks kept, its emoji drawn in colour (emoji_pictures).
// The text is never read as markup.
class TextBlock {
public:
    // `formats` index the text as given.
    void setText(const QString &text, const QFont &font, const QTextOption &option,
                 const QList<QTextLayout::FormatRange> &formats = {});
    // Lays the text out at this width and returns its height.
    qreal layOut(qreal width);
    // Draws the laid-out text with the painter's pen as its colour; only lines that meet `clip` (in the painter's
    // coordinates), when given.
    void draw(QPainter &painter, const QPointF &origin, const QRectF &clip = {}) const;

    const QTextLayout &layout() const { return _layout; }
    const QString &text() const { return _text; }
    qreal widestLine() const { return _widest; }

private:
    QString _text;
    QFont _font;
    QTextLayout _layout;
    QList<emoji_pictures::Emoji> _emoji;
    QList<emoji_pictures::Place> _places;
    qreal _widest = 0;
};
