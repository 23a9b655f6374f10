#pragma once

#include <QColor>
#include <QRectF>
#include <QtGlobal>

class QPainter;

// Small winter things that several pictures share.
namespace winter {

// A fir tree standing on the middle of its box's bottom edge, with snow on
// its tiers.
void firTree(QPainter &painter, const QRectF &box, const QColor &needles, const QColor &snow);
// Falling snow over the box: soft flakes of a few sizes.
void snowfall(QPainter &painter, const QRectF &box, int flakes, quint32 seed, qreal scale = 1.0);
// A red winter cap with a white brim and pompom, its brim centred on
// brimCentre, tilted by the angle in degrees.
void cap(QPainter &painter, QPointF brimCentre, qreal width, qreal angle);

} // namespace winter
