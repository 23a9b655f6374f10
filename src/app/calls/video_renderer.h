#pragma once

#include <QImage>
#include <QObject>

// What one video surface of a call shows: the newest frame of its source,
// delivered on the event loop. The call screens paint it.
class VideoRenderer final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QImage frame() const { return _frame; }
    qint64 framesShown() const { return _framesShown; }

    void show(const QImage &frame);
    // Shows nothing until the next frame.
    void clear();

Q_SIGNALS:
    void frameChanged();

private:
    QImage _frame;
    qint64 _framesShown = 0;
};
