/*
 * Keeps the newest frame and signals its changes; clearing an empty renderer signals nothing.
 */
#include "calls/video_renderer.h"

void VideoRenderer::show(const QImage &frame) {
    _frame = frame;
    ++_framesShown;
    Q_EMIT frameChanged();
}

void VideoRenderer::clear() {
    if (_frame.isNull())
        return;
    _frame = QImage();
    Q_EMIT frameChanged();
}
