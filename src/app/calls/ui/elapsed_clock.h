#pragma once

#include "api/clock.h"

#include <QDateTime>
#include <QLabel>

// The call clock: the time gone since a start moment, redrawn every second
// while it is shown.
class ElapsedClock : public QLabel {
    Q_OBJECT
public:
    ElapsedClock(Clock &clock, QDateTime start, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    Clock &_clock;
    QDateTime _start;
    TimerHandle _tick;
};
