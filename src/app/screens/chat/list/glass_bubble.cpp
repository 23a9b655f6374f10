/*
 * Builds the glass look of message bubbles from an outline with an optional tail, a translucent
 * gradient fill, a rim and a blurred picture of what lies behind. The backdrop is shrunk and
 * blurred once when it is set, and painting a bubble then only draws a clipped cut of that small
 * copy. Until a backdrop with detail has been set, painting it does nothing and the bubble shows
 * its fill alone.
 */
#include "screens/chat/list/glass_bubble.h"

#include "toolkit/color/color_scheme.h"
#include "widgets/glass.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QColor withAlpha(QColor color, qreal opacity) {
    color.setAlphaF(opacity);
    return color;
}

} // namespace

QColor blendColor(const QColor &from, const QColor &to, qreal amount) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                            from.greenF() + (to.greenF() - from.greenF()) * amount,
                            from.blueF() + (to.blueF() - from.blueF()) * amount);
}

QPainterPath GlassBubbleShape::outerPath(const QRectF &rect) const {
    QPainterPath path;
    path.addRoundedRect(rect, 16, 16);
    if (!tail)
        return path;
    // The tail sits at most 26 px down and moves up on low bubbles. A height of 30 gives 16.5,
    // which puts the tip 24.5 px below the top.
    const qreal a = std::min(0.55 * rect.height(), 26.0);
    // The base lies 1 px inside the rectangle, so the triangle overlaps it and the union becomes
    // one outline without an inner edge.
    const qreal base = mine ? rect.right() - 1 : rect.left() + 1;
    const qreal tip = mine ? rect.right() + 10 : rect.left() - 10;
    QPainterPath triangle;
    triangle.moveTo(base, rect.top() + a - 4);
    triangle.lineTo(tip, rect.top() + a + 8);
    triangle.lineTo(base, rect.top() + a + 6);
    triangle.closeSubpath();
    return path.united(triangle);
}

void GlassBubbleShape::paintRim(QPainter &painter, const QRectF &rect, const QPainterPath &outline) const {
    // The gradient reaches 10 px past the rectangle, as far as the tail's tip, so the tail takes
    // part in the shading.
    const QRectF grown = rect.adjusted(-10, -10, 10, 10);
    QLinearGradient gradient(grown.topLeft(), grown.bottomRight());
    if (dark) {
        gradient.setColorAt(0, withAlpha(rimColor, 0.70));
        gradient.setColorAt(0.35, withAlpha(rimColor, 0.22));
        gradient.setColorAt(0.65, withAlpha(rimColor, 0.14));
        gradient.setColorAt(1, withAlpha(rimColor, 0.40));
    } else {
        gradient.setColorAt(0, withAlpha(rimColor, 1.0));
        gradient.setColorAt(0.35, withAlpha(rimColor, 0.60));
        gradient.setColorAt(0.65, withAlpha(Qt::black, 0.06));
        gradient.setColorAt(1, withAlpha(rimColor, 0.90));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(gradient), 1));
    painter.drawPath(outline);
    // A thin, faint dark line over the light rim sets the edge off against a pale background.
    if (!dark) {
        painter.setPen(QPen(withAlpha(Qt::black, 0.10), 0.6));
        painter.drawPath(outline);
    }
    painter.restore();
}

QLinearGradient glassBubbleFill(const toolkit::ColorScheme &scheme, bool mine, const QRectF &rect) {
    const QColor primary = QColor::fromRgba(scheme[toolkit::ColorRole::primary]);
    const bool dark = scheme.dark();
    QColor base;
    if (mine)
        base = dark ? blendColor(primary, Qt::black, 0.35) : blendColor(primary, Qt::white, 0.72);
    else
        base = dark ? QColor::fromRgba(0xFF1C2433) : QColor(Qt::white);
    QLinearGradient fill(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
    fill.setColorAt(0, withAlpha(base, dark ? 0.62 : 0.74));
    fill.setColorAt(1, withAlpha(base, dark ? 0.50 : 0.62));
    return fill;
}

void BubbleBackdrop::setBackdrop(const QImage &backdrop, qreal devicePixelRatio) {
    _blurred = {};
    if (backdrop.isNull())
        return;
    // The image is measured in device pixels. At a ratio of 2, a width of 800 covers 400 logical
    // pixels and shrinks to 100; the lower limit of 1 keeps a tiny backdrop from becoming an empty
    // image.
    const QSize logical = (QSizeF(backdrop.size()) / devicePixelRatio).toSize();
    QImage small = backdrop.scaled(std::max(1, logical.width() / scale), std::max(1, logical.height() / scale),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The test runs on the shrunken copy, so detail that is lost in the downscaling counts as flat
    // too.
    const QRgb first = small.pixel(0, 0);
    bool flat = true;
    for (int y = 0; y < small.height() && flat; ++y)
        for (int x = 0; x < small.width() && flat; ++x)
            flat = small.pixel(x, y) == first;
    if (flat)
        return;
    // The sigma shrinks with the picture: 2.25 here looks like 9 at full size.
    blurImage(small, 9.0 / scale);
    _blurred = small;
}

void BubbleBackdrop::paint(QPainter &painter, const QPainterPath &outline) const {
    if (_blurred.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersecting keeps a clip that the caller has already set in force.
    painter.setClipPath(outline, Qt::IntersectClip);
    const QRectF bounds = outline.boundingRect();
    // The backdrop stays still while the list scrolls: sample it where the bubble lies in the list.
    const QRectF placed = painter.transform().mapRect(bounds);
    // The mapped rectangle contains the painter's shift to the row, so a bubble 200 px down the
    // list reads the copy from y 50. This holds while the painter's origin is the list's corner.
    const QRectF source(placed.x() / scale, placed.y() / scale, placed.width() / scale, placed.height() / scale);
    painter.drawImage(bounds, _blurred, source);
    painter.restore();
}
