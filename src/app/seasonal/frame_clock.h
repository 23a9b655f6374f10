#pragma once

#include "api/clock.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace seasonal {

// The clock of a continuous decoration: a time in seconds that advances by
// 0.033 every 33 ms tick, whatever time really passed. It ticks only while
// animations are allowed (motion not reduced, the decoration shown) and the
// application is in the foreground (not hidden, suspended or minimised); a
// stopped clock keeps its time and continues from it. The running frame
// clocks of one Clock tick together on one timer, so a window with several
// decorations repaints once a frame, not once for each of them.
class FrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Duration period{33};
    static constexpr double step = 0.033;

    explicit FrameClock(QWidget *decoration, Clock &clock = Clock::system());
    ~FrameClock() override;

    double time() const { return _time; }
    bool running() const { return _running; }

    // The application's lifecycle state; follows the application's own
    // reports, and tests set it directly.
    void setApplicationState(Qt::ApplicationState state);

Q_SIGNALS:
    void timeChanged(double time);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _watchWindow();
    void _apply();
    void _tick();

    QWidget *_decoration;
    QPointer<QWidget> _window;
    Clock &_clock;
    Qt::ApplicationState _lifecycle;
    bool _running = false;
    double _time = 0.0;
};

} // namespace seasonal
