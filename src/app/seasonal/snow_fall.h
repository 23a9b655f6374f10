#pragma once

#include "api/clock.h"
#include "seasonal/sprites.h"

#include <QRandomGenerator>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

#include <chrono>
#include <optional>
#include <vector>

class QPainter;

namespace seasonal {

class FrameClock;

// One snowflake: its horizontal place and vertical phase as fractions of the
// area, its depth (0 far .. 1 near) and the phase of its sway.
struct Flake {
    double u = 0;
    double v = 0;
    double depth = 0;
    double sway = 0;
};

// The flakes an area of that size gets: one per 4000 square pixels, 10 to
// 150, three times as many in a burst.
int snowFlakeCount(QSizeF area, bool burst);
std::vector<Flake> makeFlakes(int count, QRandomGenerator &random);
// How visible a burst is at clock time t: fades in over 0.4 s and out over
// the last 40 % of its duration. Always 1 without a burst.
double snowFade(double t, std::optional<std::chrono::milliseconds> burst);
// The discs of the flakes at clock time t in an area of that size; none when
// the area is empty.
Discs snowDiscs(QSizeF size, const std::vector<Flake> &flakes, double t,
                std::optional<std::chrono::milliseconds> burst = std::nullopt);
// Draws the flakes at clock time t over the area (0, 0, size).
void paintSnow(QPainter &painter, QSizeF size, const std::vector<Flake> &flakes, double t,
               std::optional<std::chrono::milliseconds> burst = std::nullopt);

// Falling snow over its whole area, drawn over what lies below and letting
// every pointer event through. The continuous mode runs while shown; a burst
// (a Christmas greeting's snow) falls faster with three times the flakes and
// fades out by the end of its duration, after which its owner removes it.
// Each frame repaints only where the flakes were and where they are now.
class SnowFall : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds greetingBurst{4600};

    explicit SnowFall(QWidget *parent = nullptr, bool burst = false,
                      std::chrono::milliseconds burstDuration = greetingBurst, Clock &clock = Clock::system());

    const std::vector<Flake> &flakes() const { return _flakes; }
    const FrameClock &frameClock() const { return *_frames; }
    // Where the flakes lie now, in the widget's coordinates.
    const QRegion &covered() const { return _covered; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRegion coverageNow() const;
    void nextFrame();

    std::optional<std::chrono::milliseconds> _burst;
    FrameClock *_frames;
    QRandomGenerator _random;
    std::vector<Flake> _flakes;
    QRegion _covered;
};

} // namespace seasonal
