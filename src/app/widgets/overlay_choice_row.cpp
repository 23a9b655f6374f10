#include "widgets/overlay_choice_row.h"

#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

OverlayChoiceRow::OverlayChoiceRow(QVariant value, QWidget *parent) : QWidget(parent), _value(std::move(value)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void OverlayChoiceRow::mouseReleaseEvent(QMouseEvent *event) {
    if (rect().contains(event->position().toPoint()))
        toolkit::OverlayHost::finish(this, _value);
}

void OverlayChoiceRow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        toolkit::OverlayHost::finish(this, _value);
    else
        QWidget::keyPressEvent(event);
}

void OverlayChoiceRow::paintEvent(QPaintEvent *) {
    if (!hasFocus() && !underMouse())
        return;
    QColor state = toolkit::Theme::current().color(toolkit::ColorRole::onSurface);
    state.setAlphaF(0.08);
    QPainter(this).fillRect(rect(), state);
}

void OverlayChoiceRow::enterEvent(QEnterEvent *) { update(); }

void OverlayChoiceRow::leaveEvent(QEvent *) { update(); }
