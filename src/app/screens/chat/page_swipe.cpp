#include "screens/chat/page_swipe.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A scroll to the right (content moving left) reads as a negative delta.
int pagesFor(int delta) { return delta < 0 ? 1 : -1; }

} // namespace

int PageSwipe::scroll(QPoint angleDelta, Qt::ScrollPhase phase) {
    if (phase == Qt::ScrollBegin || phase == Qt::ScrollEnd) {
        _scrolled = 0;
        _turnedInGesture = false;
        return 0;
    }
    // The glide after the fingers left, the rest of a gesture that turned a
    // page, and what is mostly vertical turn nothing.
    if (phase == Qt::ScrollMomentum || _turnedInGesture || std::abs(angleDelta.x()) <= std::abs(angleDelta.y()))
        return 0;
    _scrolled += angleDelta.x();
    if (std::abs(_scrolled) < notch)
        return 0;
    const int pages = pagesFor(_scrolled);
    _scrolled = 0;
    // A touchpad's gesture turns one page; each notch of a wheel turns one.
    _turnedInGesture = phase == Qt::ScrollUpdate;
    return pages;
}

int PageSwipe::release(QPointF at, qreal pagerWidth) {
    const std::optional<QPointF> from = std::exchange(_pressedAt, std::nullopt);
    if (!from)
        return 0;
    const QPointF moved = at - *from;
    if (std::abs(moved.x()) <= std::abs(moved.y()) || std::abs(moved.x()) < std::max(shortestDrag, pagerWidth / 6))
        return 0;
    return pagesFor(int(moved.x()));
}
