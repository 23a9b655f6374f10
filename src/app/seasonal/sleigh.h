#pragma once

#include "seasonal/sprites.h"

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

class QPainter;

namespace seasonal {

class OneShot;

// The size of the flight in an area that wide: 1 at 420, from 0.8 to 1.6.
double sleighScale(double width);
// Where the sleigh is at progress m (0 .. 1) of its flight across the area.
QPointF sleighPath(double m, QSizeF size);
// The heading of the sleigh at progress v, in radians.
double sleighHeading(double v, QSizeF size);
// The trail of sparkles behind the sleigh at progress v; the same for the same v.
Discs sleighSparkles(double v, QSizeF size);
// The whole flight at progress v over the area (0, 0, size).
void paintSleigh(QPainter &painter, QSizeF size, double v);

// The one-shot flight of a sleigh across its area, 5.2 s long, that answers a
// Christmas greeting. It lets every pointer event through and calls `done`
// when the flight is over (at once, after the frame, when motion is reduced;
// the owner treats a repeated call as done already).
class Sleigh : public QWidget {
    Q_OBJECT
public:
    static constexpr int flightMs = 5200;

    explicit Sleigh(std::function<void()> done, QWidget *parent = nullptr);

    double progress() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    OneShot *_flight;
};

} // namespace seasonal
