/*
 * Draws a frame over a whole area with its proportions kept, and holds the newest frame in a
 * widget that repaints through the same function.
 */
#include "widgets/video_frame_view.h"

#include <QPainter>

void paintVideoCover(QPainter &painter, const QRectF &area, const QImage &frame, bool mirrored) {
    if (frame.isNull() || area.isEmpty())
        return;
    // A 640 by 480 frame in a 320 by 320 area becomes about 426.7 by 320 and starts 53.3 left of
    // the area.
    const QSizeF shown = QSizeF(frame.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(area.left() + (area.width() - shown.width()) / 2, area.top() + (area.height() - shown.height()) / 2,
                        shown.width(), shown.height());
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (mirrored) {
        // Together these map x to left + right - x, so the area is flipped onto itself.
        painter.translate(area.left() + area.right(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(target, frame);
    painter.restore();
}

VideoFrameView::VideoFrameView(QWidget *parent) : QWidget(parent) {
    // This promise holds because paintEvent() fills the whole widget first.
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
    paintVideoCover(painter, rect(), _frame, _mirrored);
}
