#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

class QPainter;

// Colour emoji in laid-out text, drawn from pictures made once per emoji and size.
//
// The colour emoji font holds PNG pictures at one large size: shaping or drawing an emoji with it decodes and
// scales its picture every time (about 0.3 ms an emoji for each layout and each paint). Here the layout holds a
// placeholder of the emoji's width in the text's own font instead, and the emoji's picture, made once, is drawn
// over it: laying out and painting cost what plain text costs.
namespace emoji_pictures {

// An emoji in a text: UTF-16 start and length.
struct Emoji {
    int start = 0;
    int length = 0;

    bool operator==(const Emoji &) const = default;
};

// A text made ready for a QTextLayout in `font`: each emoji replaced by a placeholder of the same length (so that
// every index into the text stays valid) that takes the emoji's width and keeps it on one line.
struct Prepared {
    QString text;
    QList<QTextLayout::FormatRange> formats;  // the placeholders' widths
    QList<Emoji> emoji;
};
Prepared prepare(const QString &text, const QFont &font);

// Where each emoji of a laid-out layout goes: its baseline's start, relative to the layout's origin.
struct Place {
    QString emoji;
    QPointF baseline;
};
QList<Place> places(const QString &text, const QTextLayout &layout, const QList<Emoji> &emoji);

// Draws the emoji at their places, at the size of `font`.
void draw(QPainter &painter, const QList<Place> &places, const QPointF &origin, const QFont &font);

}  // namespace emoji_pictures
