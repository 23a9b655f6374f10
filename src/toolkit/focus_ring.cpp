/*
 * Strokes a control's outline in the theme's primary colour while it has the focus. The 2-pixel
 * pen is centred on the path, one pixel to each side.
 */
#include "toolkit/focus_ring.h"

#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace toolkit {

void paintFocusRing(QPainter &painter, const QWidget &widget, const QPainterPath &outline) {
    if (!widget.hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::current().color(ColorRole::primary), 2));
    painter.drawPath(outline);
    painter.restore();
}

} // namespace toolkit
