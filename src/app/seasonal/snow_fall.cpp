/*
 * Shows drifting snow by computing each flake's place from the clock time: flakes hold fixed
 * random fractions, and no position is carried from frame to frame. The same disc list serves both
 * painting and the region to repaint, so what is invalidated and what is drawn follow one rule. A
 * resize keeps the flakes unless their number changes.
 */
#include "seasonal/snow_fall.h"

#include "seasonal/frame_clock.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace seasonal {

namespace {
// Flakes deeper than this are near, large and out of focus.
constexpr double focusDepth = 0.72;
constexpr double burstSpeed = 4.5;
} // namespace

int snowFlakeCount(QSizeF area, bool burst) {
    // An area of 400 by 300 gets 30 flakes, 90 in a burst. The limits apply before tripling, so a
    // burst has 30 to 450.
    const double perArea = std::clamp(area.width() * area.height() / 4000.0, 10.0, 150.0);
    const int count = static_cast<int>(std::lround(perArea));
    return burst ? count * 3 : count;
}

std::vector<Flake> makeFlakes(int count, QRandomGenerator &random) {
    std::vector<Flake> flakes;
    flakes.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        Flake flake;
        flake.u = random.generateDouble();
        flake.v = random.generateDouble();
        // The power crowds flakes towards 0: a draw of 0.5 becomes about 0.22, and about 14 % of
        // draws end beyond focusDepth.
        flake.depth = std::pow(random.generateDouble(), 2.2);
        flake.sway = random.generateDouble() * 2 * std::numbers::pi;
        flakes.push_back(flake);
    }
    return flakes;
}

double snowFade(double t, std::optional<std::chrono::milliseconds> burst) {
    if (!burst)
        return 1.0;
    const double duration = static_cast<double>(burst->count()) / 1000.0;
    // With 4.6 s the fade-out runs from 2.76 s; at 3.68 s it is 1 - 0.92 / 1.84 = 0.5, and past
    // the end 0.
    return std::min(1.0, t / 0.4) * std::clamp(1.0 - (t - 0.6 * duration) / (0.4 * duration), 0.0, 1.0);
}

Discs snowDiscs(QSizeF size, const std::vector<Flake> &flakes, double t,
                std::optional<std::chrono::milliseconds> burst) {
    Discs discs;
    const double width = size.width();
    const double height = size.height();
    if (width <= 0 || height <= 0)
        return discs;
    const double speed = burst ? burstSpeed : 1.0;
    const double fade = snowFade(t, burst);
    for (const Flake &flake : flakes) {
        const double d = flake.depth;
        // Flakes wrap over the height plus 40, from 20 above the area to 20 below. The largest
        // radius is about 14.5, so a flake is out of sight when it jumps back to the top.
        double fall = std::fmod(flake.v * height + (34 * d + 9) * speed * t, height + 40);
        if (fall < 0)
            fall += height + 40;
        const double y = fall - 20;
        const double x = flake.u * width + std::sin(0.5 * std::sqrt(speed) * t + flake.sway) * (20 * d + 8);
        const bool far = d <= focusDepth;
        const double radius = far ? 4.2 * d + 1.2 : 34 * (d - focusDepth) + 5;
        QColor white(Qt::white);
        white.setAlphaF(static_cast<float>((far ? 0.55 * d + 0.28 : 0.13) * fade));
        discs.add(x, y, radius, white, far ? Sprite::discA : Sprite::discB);
    }
    return discs;
}

void paintSnow(QPainter &painter, QSizeF size, const std::vector<Flake> &flakes, double t,
               std::optional<std::chrono::milliseconds> burst) {
    const Discs discs = snowDiscs(size, flakes, t, burst);
    if (discs.size() == 0)
        return;
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    discs.draw(painter, QPainter::CompositionMode_SourceOver);
    painter.restore();
}

SnowFall::SnowFall(QWidget *parent, bool burst, std::chrono::milliseconds burstDuration, Clock &clock)
    : QWidget(parent), _random(QRandomGenerator::securelySeeded()) {
    if (burst)
        _burst = burstDuration;
    setObjectName(burst ? QStringLiteral("snow-burst") : QStringLiteral("snow-fall"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    _frames = new FrameClock(this, clock);
    connect(_frames, &FrameClock::timeChanged, this, &SnowFall::nextFrame);
}

QRegion SnowFall::coverageNow() const {
    return snowDiscs(size(), _flakes, _frames->time(), _burst).coverage(rect());
}

void SnowFall::nextFrame() {
    const QRegion covered = coverageNow();
    // The old region is repainted too, or flakes would leave copies of themselves behind; _covered
    // is replaced after this use.
    update(_covered + covered);
    _covered = covered;
}

void SnowFall::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int count = snowFlakeCount(size(), _burst.has_value());
    if (count != static_cast<int>(_flakes.size())) {
        _flakes = makeFlakes(count, _random);
        update();
    }
    // The new size moves the flakes, so the stored region must be taken anew for the next frame to
    // clear it.
    _covered = coverageNow();
}

void SnowFall::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintSnow(painter, size(), _flakes, _frames->time(), _burst);
}

} // namespace seasonal
