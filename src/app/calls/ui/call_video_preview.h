#pragma once

#include "calls/ui/video_source.h"

#include <QAbstractButton>
#include <QPoint>

// The small picture over the video page: the other picture than the main
// one, with rounded corners and a shadow. A screen reader reads one button
// that swaps the two pictures; a click swaps them, a drag moves it (the
// page decides where it settles).
class CallVideoPreview : public QAbstractButton {
    Q_OBJECT
public:
    explicit CallVideoPreview(QWidget *parent = nullptr);

    // Its name for a screen reader, and its tooltip.
    void setLabel(const QString &label);

    void setSource(VideoRenderer *renderer, bool mirrored) { _source.set(renderer, mirrored); }
    const VideoSource &source() const { return _source; }

Q_SIGNALS:
    // The top-left corner that the drag gives, in the parent's coordinates.
    void dragged(QPoint topLeft);
    void dropped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    VideoSource _source{this};
    QPoint _pressedAt;   // global
    QPoint _startedAt;   // the position when the press began
    bool _dragging = false;
};
