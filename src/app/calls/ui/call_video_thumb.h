#pragma once

#include "calls/ui/video_source.h"

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>

#include <optional>

class AppState;
class Avatar;
class CallService;

// The small picture of a minimised one-to-one video call, 240 by 160: the
// peer's picture (its avatar on dark until the first frame), with the title and
// the call clock on a strip at its bottom. It can be dragged anywhere in
// the window; a click brings the call back.
class CallVideoThumb : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize thumbSize{240, 160};
    static constexpr int margin = 24;

    CallVideoThumb(CallService &calls, AppState &state, QWidget *parent = nullptr);

    void refresh();
    // Where it is drawn in a window of that size: the dragged position kept
    // inside the window, else the bottom-right corner.
    QPoint placeIn(QSize window) const;
    static QPoint firstPosition(QSize window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CallService &_calls;
    AppState &_state;
    VideoSource _picture{this};
    QPointer<Avatar> _avatar;
    std::optional<QPoint> _stored;
    QPoint _pressedAt;
    bool _dragged = false;
};

// Clamps a thumbnail's top-left corner into a window.
QPoint clampThumb(QPoint position, QSize window);
