#pragma once

#include <QPoint>
#include <QPointF>
#include <optional>

// Turns a pager's pages from sideways gestures: a horizontal scroll of a
// touchpad (one page per gesture) or of a tilting wheel (one page per notch),
// and a mostly sideways drag by mouse, finger or pen that ends further than a
// sixth of the pager's width (at least 48 px) from where it began. Each
// answer is the pages to turn: -1 back, +1 on, 0 none.
class PageSwipe {
public:
    static constexpr int notch = 120;
    static constexpr qreal shortestDrag = 48;

    int scroll(QPoint angleDelta, Qt::ScrollPhase phase);
    void press(QPointF at) { _pressedAt = at; }
    int release(QPointF at, qreal pagerWidth);

private:
    int _scrolled = 0;
    bool _turnedInGesture = false;
    std::optional<QPointF> _pressedAt;
};
