#pragma once

#include "calls/video_renderer.h"

#include <QPointer>

#include <functional>

class QPainter;
class QRectF;
class QWidget;

// The renderer whose pictures a call view draws: the view repaints at each
// of its frames and forgets it when it goes.
class VideoSource {
public:
    explicit VideoSource(QWidget *owner) : _owner(owner) {}

    void set(VideoRenderer *renderer, bool mirrored);
    VideoRenderer *renderer() const { return _renderer; }
    bool mirrored() const { return _mirrored; }
    bool hasFrame() const { return _renderer && !_renderer->frame().isNull(); }
    // Paints the newest frame to cover the area; nothing before the first.
    void paint(QPainter &painter, const QRectF &area) const;
    // Runs at each frame and at each change of renderer, before the repaint.
    std::function<void()> onFrame;

private:
    QWidget *_owner;
    QPointer<VideoRenderer> _renderer;
    QMetaObject::Connection _frames;
    bool _mirrored = false;
};
