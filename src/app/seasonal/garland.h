#pragma once

#include "api/clock.h"

#include <QColor>
#include <QWidget>

#include <vector>

class QPainter;

namespace seasonal {

class FrameClock;

// One bulb of the string: its place on the wire, its number along the
// string, its colour and its power (0 dark .. 1.25 pulsing).
struct GarlandBulb {
    double x = 0;
    double y = 0;
    int number = 0;
    QColor color;
    double power = 0;
};

// How one bulb is drawn at a power.
struct GarlandBulbLook {
    double largeGlowAlpha = 0;
    double smallGlowAlpha = 0;
    double highlightAlpha = 0;
    QColor body;
};

// Arcs of wire across a width: one per 138 pixels, at least 2.
int garlandSegments(double width);
QColor garlandBulbColor(int number);
// The breathing wave at clock time t plus the pulse that a new message sent
// down the string at pulseStart.
double garlandBulbPower(int number, double t, double pulseStart);
std::vector<GarlandBulb> garlandBulbs(double width, double t, double pulseStart);
GarlandBulbLook garlandBulbLook(QColor color, double power, bool dark);
void paintGarland(QPainter &painter, double width, double t, double pulseStart, bool dark);

// A string of lights along the top edge of a conversation. Every change of
// the last message id after the first sends a pulse down the string.
class Garland : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 46;

    explicit Garland(qint64 lastMessageId, QWidget *parent = nullptr, Clock &clock = Clock::system());

    void setLastMessageId(qint64 id);
    double pulseStart() const { return _pulseStart; }
    const FrameClock &frameClock() const { return *_frames; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FrameClock *_frames;
    qint64 _lastMessageId = 0;
    double _pulseStart = -99.0;
};

} // namespace seasonal
