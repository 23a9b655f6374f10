/*
 * Draws the small picture and tells a click from a drag on it. A press records where the pointer
 * and the widget are; once the pointer has moved far enough, each move emits a proposed corner,
 * and the release then reports a drop in place of a click. The widget never moves itself, so a
 * listener to its signals has to place it.
 */
#include "calls/ui/call_video_preview.h"


#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal previewRadius = 12;
constexpr int previewShadow = 3;
constexpr int dragThreshold = 4;
} // namespace

CallVideoPreview::CallVideoPreview(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("call-preview"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
}

void CallVideoPreview::setLabel(const QString &label) {
    setAccessibleName(label);
    setToolTip(label);
}

void CallVideoPreview::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture stops 3 px short of the right and bottom edges to leave room for the shadow: a
    // 120 by 80 widget gets a 117 by 77 picture.
    const QRectF picture = QRectF(rect()).adjusted(0, 0, -previewShadow, -previewShadow);
    QPainterPath shadow;
    shadow.addRoundedRect(picture.translated(previewShadow, previewShadow), previewRadius, previewRadius);
    painter.fillPath(shadow, QColor(0, 0, 0, 90));
    QPainterPath shape;
    shape.addRoundedRect(picture, previewRadius, previewRadius);
    painter.fillPath(shape, Qt::black);
    painter.save();
    painter.setClipPath(shape);
    _source.paint(painter, picture);
    painter.restore();
    painter.setPen(hasFocus() ? QPen(QColor(0x8A, 0xB4, 0xF8), 2) : QPen(QColor(255, 255, 255, 70), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void CallVideoPreview::mousePressEvent(QMouseEvent *event) {
    _pressedAt = event->globalPosition().toPoint();
    _startedAt = pos();
    _dragging = false;
    QAbstractButton::mousePressEvent(event);
}

void CallVideoPreview::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Measured in global coordinates from the press, so moving the widget under the pointer does
    // not disturb the distance.
    const QPoint moved = event->globalPosition().toPoint() - _pressedAt;
    if (!_dragging && moved.manhattanLength() < dragThreshold)
        return;
    _dragging = true;
    setDown(false);
    setCursor(Qt::ClosedHandCursor);
    Q_EMIT dragged(_startedAt + moved);
}

// A drag's release does not reach the base class, so it emits no click.
void CallVideoPreview::mouseReleaseEvent(QMouseEvent *event) {
    if (!_dragging) {
        QAbstractButton::mouseReleaseEvent(event);
        return;
    }
    _dragging = false;
    setDown(false);
    setCursor(Qt::OpenHandCursor);
    event->accept();
    Q_EMIT dropped();
}
