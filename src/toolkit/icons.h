#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QPainter;
class QRectF;

namespace toolkit {

// Icons of the Material Icons font, by ligature name ("check_circle", "lock").
QFont iconFont(int pixelSize);
void paintIcon(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);
QIcon icon(const QString &name, const QColor &color, int pixelSize = 24);

} // namespace toolkit
