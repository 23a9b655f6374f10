#include "widgets/video_frame_view.h"

#include <QPainter>

VideoFrameView::VideoFrameView(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoFrameView::setFrame(const QImage &frame) {
    _frame = frame;
    update();
}

void VideoFrameView::setMirrored(bool mirrored) {
    if (_mirrored == mirrored)
        return;
    _mirrored = mirrored;
    update();
}

void VideoFrameView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (_frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown = QSizeF(_frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
    if (_mirrored) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(target, _frame);
}
