#pragma once

#include <QImage>
#include <QString>

class QPainter;
class QRectF;

// Colour emoji drawn from pictures made once per emoji and size.
//
// The colour emoji font holds PNG pictures at one large size: shaping or drawing an emoji with it decodes and
// scales its picture every time (about 0.3 ms an emoji). Here each emoji is drawn once into a picture at the
// size asked for, kept, and painted from then on. Safe from any thread.
namespace toolkit::emoji_glyphs {

// The emoji's width in the colour emoji font at that pixel size.
qreal advance(const QString &emoji, int pixelSize);

struct Picture {
    QImage image;        // at the device pixel ratio asked for
    qreal ascent = 0;    // from its top to its baseline, in logical pixels
};
Picture picture(const QString &emoji, int pixelSize, qreal ratio);

// Draws the emoji centred in the box, at that pixel size times `scale`, shrunk to the box's width when wider.
void drawCentred(QPainter &painter, const QRectF &box, const QString &emoji, int pixelSize, qreal scale = 1.0);

} // namespace toolkit::emoji_glyphs
