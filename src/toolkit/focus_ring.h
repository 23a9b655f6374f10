#pragma once

class QPainter;
class QPainterPath;
class QWidget;

namespace toolkit {

// Draws the ring that shows which control has the keyboard focus, along the
// control's outline, when the widget has the focus.
void paintFocusRing(QPainter &painter, const QWidget &widget, const QPainterPath &outline);

} // namespace toolkit
