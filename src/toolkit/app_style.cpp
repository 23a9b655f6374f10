/*
 * Draws scroll bars and check boxes in its own way and leaves the rest to the base style. For a
 * scroll bar, pixelMetric sets the thickness, subControlRect works out the geometry and
 * drawComplexControl paints the handle at the rectangle subControlRect gives, so that what is seen
 * and what takes the mouse agree. Both test the option's type first, since another control or a
 * plainer option has to go to the base class.
 */
#include "app_style.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace toolkit {
namespace {

constexpr int extent = 10;
constexpr int handleThickness = 6;
constexpr int shortestHandle = 24;

} // namespace

// Whatever is not overridden here looks like Fusion on every platform.
AppStyle::AppStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return extent;
    case PM_ScrollBarSliderMin:
        return shortestHandle;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect AppStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                                     const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect whole = bar->rect;
    const bool across = bar->orientation == Qt::Horizontal;
    const int length = across ? whole.width() : whole.height();
    const int range = bar->maximum - bar->minimum;
    // The handle takes the page's share of the whole, in 64 bits so that the product can't
    // overflow. A bar 200 long with range 900 and page 100 gives 200 * 100 / 1000 = 20, raised to
    // 24. The inner min keeps the lower bound from passing the upper one, which std::clamp
    // forbids, on a bar shorter than 24.
    const int handle = range > 0 ? std::clamp(static_cast<int>(qint64(length) * bar->pageStep / (range + bar->pageStep)),
                                              std::min(shortestHandle, length), length)
                                 : length;
    // The handle travels over what it leaves free: in that example 176, so the middle position 450
    // puts its start at 88.
    const int start =
        sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
    const auto span = [&](int from, int size) {
        return across ? QRect(whole.x() + from, whole.y(), size, whole.height())
                      : QRect(whole.x(), whole.y() + from, whole.width(), size);
    };
    QRect rect;
    switch (part) {
    case SC_ScrollBarGroove:
        rect = whole;
        break;
    case SC_ScrollBarSlider:
        rect = span(start, handle);
        break;
    case SC_ScrollBarSubPage:
        rect = span(0, start);
        break;
    case SC_ScrollBarAddPage:
        // The page areas and the handle meet without gaps: 0 to 88, 88 to 112 and 112 to 200 in
        // the same example.
        rect = span(start + handle, length - start - handle);
        break;
    default:  // no arrow buttons, no first and last buttons
        break;
    }
    // Mirrors the part in right-to-left layouts. On a vertical bar it changes nothing, as each
    // part is as wide as the bar.
    return visualRect(bar->direction, whole, rect);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                        const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    if (bar->maximum == bar->minimum)
        return;
    const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
    const bool across = bar->orientation == Qt::Horizontal;
    // Leaves (10 - 6) / 2 = 2 pixels free on both long sides; the narrower shape is only painted,
    // and the mouse can still grab the full width.
    const int inset = (extent - handleThickness) / 2;
    const QRectF shape = QRectF(handle).adjusted(across ? 0 : inset, across ? inset : 0, across ? 0 : -inset,
                                                 across ? -inset : 0);
    const bool active = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
    QColor colour = bar->palette.color(QPalette::WindowText);
    colour.setAlpha(active ? 170 : 110);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRoundedRect(shape, handleThickness / 2.0, handleThickness / 2.0);
    painter->restore();
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const {
    if (element != PE_IndicatorCheckBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A partly checked box is filled like a checked one, and differs by the dash drawn in place of
    // the tick.
    const bool on = option->state & (State_On | State_NoChange);
    const bool enabled = option->state & State_Enabled;
    QColor edge = on ? option->palette.color(QPalette::Highlight) : option->palette.color(QPalette::WindowText);
    if (!enabled)
        edge.setAlphaF(0.38f);
    // The pen is 2 wide and centred on the outline, so an inset of 1 keeps the stroke inside the
    // rectangle.
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 2));
    painter->setBrush(on ? QBrush(edge) : QBrush(Qt::NoBrush));
    painter->drawRoundedRect(box, 2, 2);
    if (on) {
        painter->setPen(QPen(option->palette.color(QPalette::HighlightedText), 2, Qt::SolidLine, Qt::RoundCap,
                             Qt::RoundJoin));
        const qreal w = box.width();
        const qreal h = box.height();
        if (option->state & State_NoChange)
            painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()),
                              QPointF(box.right() - w * 0.25, box.center().y()));
        else
            painter->drawPolyline(QPolygonF{{box.left() + w * 0.22, box.top() + h * 0.52},
                                            {box.left() + w * 0.42, box.top() + h * 0.72},
                                            {box.left() + w * 0.78, box.top() + h * 0.3}});
    }
    painter->restore();
}

void AppStyle::install() {
    static bool installed = false;
    if (installed || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Set only once a QApplication exists, so a call made too early does nothing and a later one
    // still works. QApplication takes ownership of the style.
    installed = true;
    QApplication::setStyle(new AppStyle);
}

} // namespace toolkit
