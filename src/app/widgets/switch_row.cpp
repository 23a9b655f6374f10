/*
 * Paints an on/off switch and places it in a row beside two labels. The checked state lives in the
 * button alone: painting reads it, and the row changes it through toggle() when a left release
 * ends inside the row. The switch asks the theme for its colours at each paint.
 */
#include "widgets/switch_row.h"

#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

KitSwitch::KitSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
}

void KitSwitch::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    QColor track = on ? theme.color(ColorRole::primary) : theme.color(ColorRole::surfaceContainerHighest);
    QColor border = on ? track : theme.color(ColorRole::outline);
    QColor thumb = on ? theme.color(ColorRole::onPrimary) : theme.color(ColorRole::outline);
    if (!isEnabled()) {
        for (QColor *colour : {&track, &border, &thumb})
            colour->setAlphaF(0.38);
    }
    // The outline is 2 wide and centred on the path, so an inset of 1 keeps it inside the widget:
    // at 52 by 32 the pill is 50 by 30 with a corner radius of 15.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(pill, track);
    painter.strokePath(pill, QPen(border, 2));
    if (hasFocus()) {
        QColor halo = theme.color(ColorRole::primary);
        halo.setAlphaF(0.3);
        painter.strokePath(pill, QPen(halo, 2));
    }
    const qreal diameter = on ? 24 : 16;
    // The thumb shares its centre with the rounded end. With the box running from 1 to 51, on
    // gives x = 51 - 15 = 36 and off gives 1 + 15 = 16.
    const qreal centreX = on ? box.right() - box.height() / 2 : box.left() + box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(QPointF(centreX, box.center().y()), diameter / 2, diameter / 2);
}

SwitchRow::SwitchRow(const QString &title, const QString &subtitle, bool on, const QString &key, QWidget *parent)
    : QWidget(parent), _switch(new KitSwitch) {
    _switch->setObjectName(key);
    _switch->setChecked(on);
    // The visible texts are separate labels, so the switch needs its own copy for assistive tools.
    _switch->setAccessibleName(title);
    _switch->setAccessibleDescription(subtitle);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainTextLabel(title, TextStyle::bodyLarge, ColorRole::onSurface));
    texts->addWidget(plainTextLabel(subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(16);
    layout->addLayout(texts, 1);
    // The switch was made without a parent; this layout gives it the row as parent, which then
    // deletes it.
    layout->addWidget(_switch, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent *event) {
    // A press dragged out of the row before release does not toggle, and neither does a row whose
    // switch is disabled.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _switch->isEnabled())
        _switch->toggle();
    QWidget::mouseReleaseEvent(event);
}
