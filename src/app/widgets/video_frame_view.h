#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// Draws a frame scaled to cover the area (cropped at the edges, never
// stretched, low filtering), mirrored left to right when asked. The frame
// is drawn where it lies: no copy.
void paintVideoCover(QPainter &painter, const QRectF &area, const QImage &frame, bool mirrored);

// One video surface of a call: the newest frame, scaled to cover the widget
// (cropped at the edges, never stretched), over black while there is none.
// A preview of the own camera is shown mirrored, as in a looking glass.
class VideoFrameView : public QWidget {
    Q_OBJECT
public:
    explicit VideoFrameView(QWidget *parent = nullptr);

    void setFrame(const QImage &frame);
    QImage frame() const { return _frame; }
    void setMirrored(bool mirrored);
    bool mirrored() const { return _mirrored; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _frame;
    bool _mirrored = false;
};
