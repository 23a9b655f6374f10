#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRandomGenerator>
#include <QString>

class QPainter;

// Drawing helpers shared by the application's pictures.
namespace canvas {

// A transparent picture of that size, ready for a painter.
QImage blank(int width, int height);
// A soft round light of that radius, fading from the colour to nothing.
void glow(QPainter &painter, QPointF centre, qreal radius, const QColor &color);
// The picture softened by repeated box blurs of about that radius.
QImage blurred(const QImage &image, int radius);
// Adds faint noise, so that broad gradients show no bands once compressed.
void addGrain(QImage &image, int amount, quint32 seed);
// Writes the picture in the format its name ends with, making the folders
// on the way; false on failure.
bool save(const QImage &image, const QString &path, int quality = 88);

// A colour between two, t from 0 (first) to 1 (second).
QColor mix(const QColor &from, const QColor &to, qreal t);
// The colour with that alpha, from 0 to 1.
QColor alpha(QColor color, qreal value);

} // namespace canvas
