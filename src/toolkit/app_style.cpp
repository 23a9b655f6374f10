#include "thin_scroll_bars.h"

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

int ThinScrollBars::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    switch (metric) {
    case PM_ScrollBarExtent:
        return extent;
    case PM_ScrollBarSliderMin:
        return shortestHandle;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ThinScrollBars::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                                     const QWidget *widget) const {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const QRect whole = bar->rect;
    const bool across = bar->orientation == Qt::Horizontal;
    const int length = across ? whole.width() : whole.height();
    const int range = bar->maximum - bar->minimum;
    const int handle = range > 0 ? std::clamp(static_cast<int>(qint64(length) * bar->pageStep / (range + bar->pageStep)),
                                              std::min(shortestHandle, length), length)
                                 : length;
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
        rect = span(start + handle, length - start - handle);
        break;
    default:  // no arrow buttons, no first and last buttons
        break;
    }
    return visualRect(bar->direction, whole, rect);
}

void ThinScrollBars::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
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

void ThinScrollBars::install() {
    static bool installed = false;
    if (installed || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    installed = true;
    QApplication::setStyle(new ThinScrollBars);
}

} // namespace toolkit
