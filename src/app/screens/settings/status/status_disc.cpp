/*
 * Draws a round state indicator from a colour and an icon name set together by setState(). An
 * empty icon name hands the centre to a child progress ring, while a named icon hides the ring and
 * is painted by the disc itself. The fixed size follows from the halo, the largest of the shapes.
 */
#include "screens/settings/status/status_disc.h"

#include "screens/auth/form_parts.h"
#include "screens/settings/status/status_figures.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"

#include <QPainter>

namespace {

constexpr int haloSize = 104;
constexpr int discSize = 72;
constexpr int iconSize = 40;

} // namespace

StatusDisc::StatusDisc(QWidget *parent) : QWidget(parent), _ring(new ProgressRing(Qt::white, this)) {
    setFixedSize(haloSize, haloSize);
    toolkit::hideFromAccessibility(this);
}

void StatusDisc::setState(const QColor &color, const QString &icon) {
    _color = color;
    _icon = icon;
    _ring->setVisible(icon.isEmpty());
    update();
}

void StatusDisc::resizeEvent(QResizeEvent *) {
    _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
}

void StatusDisc::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor halo = _color;
    halo.setAlphaF(0.18);
    const QPointF centre = QRectF(rect()).center();
    painter.setBrush(halo);
    painter.drawEllipse(centre, haloSize / 2.0, haloSize / 2.0);
    painter.setBrush(_color);
    // The opaque disc goes over the halo, so the halo shows as a rim (104 - 72) / 2 = 16 wide.
    painter.drawEllipse(centre, discSize / 2.0, discSize / 2.0);
    if (!_icon.isEmpty())
        toolkit::paintIcon(painter, QRectF(centre.x() - iconSize / 2.0, centre.y() - iconSize / 2.0, iconSize, iconSize),
                           _icon, legibleOn(Qt::white, _color, 3.0));
}
