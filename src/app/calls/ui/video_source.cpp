/*
 * Ties a view to one renderer at a time: each new frame runs the hook and then schedules a
 * repaint, in which paint() draws the renderer's current frame.
 */
#include "calls/ui/video_source.h"

#include "widgets/video_frame_view.h"

#include <QPainter>
#include <QWidget>

void VideoSource::set(VideoRenderer *renderer, bool mirrored) {
    if (renderer == _renderer && mirrored == _mirrored)
        return;
    _mirrored = mirrored;
    if (renderer != _renderer) {
        // Otherwise the former renderer would go on repainting the view after the switch.
        QObject::disconnect(_frames);
        _renderer = renderer;
        if (renderer)
            _frames = QObject::connect(renderer, &VideoRenderer::frameChanged, _owner, [this] {
                if (onFrame)
                    onFrame();
                _owner->update();
            });
    }
    if (onFrame)
        onFrame();
    _owner->update();
}

void VideoSource::paint(QPainter &painter, const QRectF &area) const {
    if (_renderer)
        paintVideoCover(painter, area, _renderer->frame(), _mirrored);
}
