/*
 * Draws a rounded fill and a thin rim behind one child widget, which the layout keeps 4 px from
 * each edge; colours are read from the current theme at every paint.
 */
#include "screens/chat/composer_pill.h"

#include "toolkit/theme.h"

#include <QPainter>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

ComposerPill::ComposerPill(qreal radius, QWidget *child, QWidget *parent) : QWidget(parent), _radius(radius) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    column->addWidget(child);
}

void ComposerPill::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme.color(theme.dark() ? ColorRole::surfaceContainerHigh : ColorRole::surfaceContainerLowest);
    fill.setAlphaF(0.86);
    QColor rim = theme.color(ColorRole::outlineVariant);
    rim.setAlphaF(0.6);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(fill);
    // The one-pixel rim is centred on its path, so half a pixel of inset keeps it whole inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
}
