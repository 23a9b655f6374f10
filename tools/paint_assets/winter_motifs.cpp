/*
 * Draws a snowy fir, falling snow and a red cap with a white brim, using the caller's painter. The
 * functions do not call one another and take their sizes from the box, width or scale passed in.
 * They save the painter on entry and restore it at the end, so the caller's pen, brush and
 * transform survive; an early return in between would break that balance.
 */
#include "winter_motifs.h"

#include "canvas.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace winter {

void firTree(QPainter &painter, const QRectF &box, const QColor &needles, const QColor &snow) {
    painter.save();
    painter.setPen(Qt::NoPen);
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal cx = box.center().x();
    // The trunk, then four tiers from the bottom up.
    painter.setBrush(canvas::mix(needles, Qt::black, 0.35));
    // The trunk rises 0.12 h, past the middle of the lowest tier's edge at 0.105 h, so no gap
    // shows between them.
    painter.drawRect(QRectF(cx - w * 0.05, box.bottom() - h * 0.12, w * 0.1, h * 0.12));
    constexpr int tiers = 4;
    // Tiers overlap by 0.14 h, and painting upwards lets a tier cover the tip and snow of the one
    // below. Half widths shrink from 0.5 w to about 0.27 w, and the topmost tip stands 0.1 h above
    // the box.
    for (int tier = 0; tier < tiers; ++tier) {
        const qreal f = qreal(tier) / tiers;
        const qreal base = box.bottom() - h * 0.08 - h * 0.22 * tier;
        const qreal top = base - h * 0.36;
        const qreal half = w * 0.5 * (1 - f * 0.62);
        QPainterPath body;
        body.moveTo(cx, top);
        body.quadTo(cx + half * 0.45, top + (base - top) * 0.55, cx + half, base);
        body.quadTo(cx, base - h * 0.05, cx - half, base);
        body.quadTo(cx - half * 0.45, top + (base - top) * 0.55, cx, top);
        QLinearGradient shade(cx - half, 0, cx + half, 0);
        shade.setColorAt(0, canvas::mix(needles, Qt::white, 0.08));
        shade.setColorAt(1, canvas::mix(needles, Qt::black, 0.25));
        painter.setBrush(shade);
        painter.drawPath(body);
        // Snow along the tier's upper slopes and a drift on its lower edge.
        QPainterPath cap;
        cap.moveTo(cx, top);
        cap.quadTo(cx + half * 0.3, top + (base - top) * 0.35, cx + half * 0.55, top + (base - top) * 0.62);
        cap.quadTo(cx + half * 0.2, top + (base - top) * 0.5, cx, top + (base - top) * 0.42);
        cap.quadTo(cx - half * 0.2, top + (base - top) * 0.5, cx - half * 0.55, top + (base - top) * 0.62);
        cap.quadTo(cx - half * 0.3, top + (base - top) * 0.35, cx, top);
        painter.setBrush(canvas::alpha(snow, 0.92));
        painter.drawPath(cap);
        // Both curves share their end points, so the drift tapers to nothing at the sides; in the
        // middle it is about 0.02 h thick, with the tier's edge running inside it.
        QPainterPath drift;
        drift.moveTo(cx - half, base);
        drift.quadTo(cx, base - h * 0.07, cx + half, base);
        drift.quadTo(cx, base - h * 0.025, cx - half, base);
        painter.drawPath(drift);
    }
    painter.restore();
}

// The same seed and box give the same flake positions; scale changes only their size.
void snowfall(QPainter &painter, const QRectF &box, int flakes, quint32 seed, qreal scale) {
    QRandomGenerator random(seed);
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < flakes; ++i) {
        const QPointF at(box.left() + random.bounded(box.width()), box.top() + random.bounded(box.height()));
        // Depth drives size and opacity together, so larger flakes are also brighter. Squaring
        // favours small ones: at scale 1, depth 0.5 gives a radius of 1.6, while the limit is 4.
        const qreal depth = random.bounded(1.0);
        const qreal radius = (0.8 + depth * depth * 3.2) * scale;
        canvas::glow(painter, at, radius * 2.2, QColor::fromRgbF(1, 1, 1, float(0.25 + 0.5 * depth)));
    }
    painter.restore();
}

void cap(QPainter &painter, QPointF brimCentre, qreal width, qreal angle) {
    painter.save();
    // Moving the origin before turning makes the cap rotate about the centre of its brim; a
    // positive angle, in degrees, tips it clockwise.
    painter.translate(brimCentre);
    painter.rotate(angle);
    painter.setPen(Qt::NoPen);
    const qreal w = width;
    QPainterPath body;
    body.moveTo(-w * 0.46, 0);
    body.cubicTo(-w * 0.40, -w * 0.55, w * 0.05, -w * 0.85, w * 0.55, -w * 0.62);
    body.cubicTo(w * 0.30, -w * 0.55, w * 0.38, -w * 0.25, w * 0.46, 0);
    body.closeSubpath();
    QLinearGradient red(-w * 0.5, -w * 0.8, w * 0.5, 0);
    red.setColorAt(0, QColor(0xe5, 0x39, 0x35));
    red.setColorAt(1, QColor(0xa8, 0x1c, 0x24));
    painter.setBrush(red);
    painter.drawPath(body);
    // The brim goes on after the body to hide its flat lower edge, and is wider, 1.08 w against
    // 0.92 w.
    painter.setBrush(QColor(0xfb, 0xfb, 0xff));
    painter.drawRoundedRect(QRectF(-w * 0.54, -w * 0.09, w * 1.08, w * 0.2), w * 0.1, w * 0.1);
    painter.drawEllipse(QPointF(w * 0.58, -w * 0.62), w * 0.12, w * 0.12);
    painter.restore();
}

} // namespace winter
