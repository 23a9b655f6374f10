/*
 * Draws a sleigh with three reindeer flying across an area, with its glow and sparkles, as a
 * function of progress from 0 to 1. Place, heading and trail all come from the same path function,
 * so a frame can be painted for any progress without state from the frame before. The widget adds
 * a one-shot value for that progress: showing it starts the value, and painting reads it and draws
 * the whole picture again.
 */
#include "seasonal/sleigh.h"

#include "seasonal/colour_mix.h"
#include "seasonal/one_shot.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace seasonal {

namespace {

// The counterpart of Sleigh::flightMs in seconds: progress times this is the elapsed time for
// strides and flicker, so the two must change together.
constexpr double flightSeconds = 5.2;
constexpr double trailSeconds = 1.9;
constexpr int sparkleCount = 260;
constexpr QRgb figureColor = 0xFF0A1226;
constexpr QRgb rimColor = 0xFFFFD9A0;

QPen linePen(double width) { return QPen(QColor::fromRgba(figureColor), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }
QPen rimPen() { return QPen(withAlpha(QColor::fromRgba(rimColor), 0.85), 0.9, Qt::SolidLine, Qt::RoundCap); }

void fill(QPainter &painter, const QPainterPath &path) { painter.fillPath(path, QColor::fromRgba(figureColor)); }

void paintReindeer(QPainter &painter, double phase) {
    struct Leg {
        double hip, offset;
        int kind; // -1 hind, +1 fore
    };
    for (const Leg leg : {Leg{-13, 0.0, -1}, Leg{-10, 0.7, -1}, Leg{11, 2.4, 1}, Leg{14, 3.1, 1}}) {
        const double s = std::sin(phase + leg.offset);
        const double a = std::abs(s);
        // The hoof lifts just while the knee is ahead of the hip: s = 1 puts the knee at y 10.5
        // and the hoof at 16.5, s = -1 puts them at 10.5 and 19.5.
        const double b = s > 0 ? 3 * s : 0;
        const QPointF knee(leg.hip + 7 * s, 12 - 1.5 * a);
        const QPointF hoof(knee.x() + leg.kind * (6 * s + 1), knee.y() + 9 - b);
        QPainterPath path(QPointF(leg.hip, 2));
        path.lineTo(knee);
        path.lineTo(hoof);
        painter.strokePath(path, linePen(2.3));
    }
    QPainterPath body(QPointF(-17, -3));
    body.cubicTo(-12, -8, 0, -7, 6, -8);
    body.cubicTo(13, -10, 18, -17, 21, -20);
    body.cubicTo(24, -23, 28, -22, 30, -19);
    body.lineTo(36, -15);
    body.quadTo(33, -12, 25, -13);
    body.cubicTo(21, -10, 17, -3, 15, 5);
    body.quadTo(0, 8, -14, 6);
    body.quadTo(-19, 3, -17, -3);
    fill(painter, body);
    QPainterPath tail(QPointF(-17, -4));
    tail.quadTo(-21, -8, -20, -3);
    painter.strokePath(tail, linePen(2.0));
    QPainterPath ear(QPointF(20, -22));
    ear.lineTo(15, -25);
    painter.strokePath(ear, linePen(2.2));
    QPainterPath antlers(QPointF(22, -23));
    antlers.cubicTo(19, -29, 16, -34, 13, -39);
    antlers.moveTo(18, -30);
    antlers.lineTo(22, -35);
    antlers.moveTo(15, -33);
    antlers.lineTo(10, -35);
    antlers.moveTo(24, -23);
    antlers.cubicTo(25, -29, 25, -35, 24, -40);
    antlers.moveTo(23, -31);
    antlers.lineTo(28, -35);
    painter.strokePath(antlers, linePen(1.7));
    QPainterPath rim(QPointF(-16, -5));
    rim.cubicTo(-10, -9, 0, -8, 6, -9);
    rim.cubicTo(11, -11, 15, -16, 17, -20);
    painter.strokePath(rim, rimPen());
}

// Draws the figure in its own units around the sleigh, with the animals to the right; the caller
// sets place, turn and size. The body shapes share one colour, so overlaps merge into a
// silhouette, and thin rim lines keep its parts readable.
void paintFigure(QPainter &painter, double elapsed) {
    QPainterPath reins(QPointF(26, -2));
    reins.quadTo(90, 6, 172, -4);
    painter.strokePath(reins, linePen(1.2));

    QPainterPath load(QPointF(-34, 4));
    load.cubicTo(-40, -10, -28, -28, -14, -28);
    load.cubicTo(-4, -28, 0, -12, -2, 4);
    load.closeSubpath();
    fill(painter, load);
    QPainterPath loadRim(QPointF(-37, -6));
    loadRim.cubicTo(-34, -18, -24, -27, -14, -27);
    painter.strokePath(loadRim, rimPen());

    QPainterPath driver(QPointF(-4, 6));
    driver.cubicTo(-4, -8, 2, -22, 10, -22);
    driver.cubicTo(17, -22, 19, -8, 18, 6);
    driver.closeSubpath();
    fill(painter, driver);
    QPainterPath head;
    head.addEllipse(QPointF(11, -27), 5.6, 5.6);
    fill(painter, head);
    QPainterPath hat(QPointF(5, -30));
    hat.cubicTo(7, -37, 15, -37, 17, -31);
    hat.quadTo(11, -28, 5, -29);
    hat.closeSubpath();
    fill(painter, hat);
    QPainterPath hatTip(QPointF(8, -36));
    hatTip.quadTo(0, -42, -5, -34);
    painter.strokePath(hatTip, linePen(3.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(QColor::fromRgba(rimColor), 0.9));
    painter.drawEllipse(QPointF(-5.5, -33), 2.6, 2.6);
    QPainterPath arm(QPointF(11, -15));
    arm.quadTo(20, -12, 27, -8);
    painter.strokePath(arm, linePen(4.4));
    QPainterPath hatRim(QPointF(4, -35));
    hatRim.quadTo(10, -40, 16, -33);
    painter.strokePath(hatRim, rimPen());

    QPainterPath sleigh(QPointF(-40, -12));
    sleigh.cubicTo(-42, 2, -34, 14, -20, 14);
    sleigh.lineTo(20, 14);
    sleigh.cubicTo(32, 14, 40, 2, 37, -8);
    sleigh.quadTo(33, -13, 29, -11);
    sleigh.cubicTo(26, -4, 20, 1, 12, 1);
    sleigh.lineTo(-18, 1);
    sleigh.cubicTo(-28, 1, -32, -8, -34, -12);
    sleigh.quadTo(-37, -15, -40, -12);
    sleigh.closeSubpath();
    fill(painter, sleigh);
    QPainterPath sleighRim(QPointF(-39, -13));
    sleighRim.cubicTo(-36, -4, -30, 2, -18, 2);
    sleighRim.lineTo(12, 2);
    sleighRim.cubicTo(21, 2, 27, -5, 30, -12);
    painter.strokePath(sleighRim, rimPen());

    QPainterPath runner(QPointF(-40, 23));
    runner.lineTo(30, 23);
    runner.cubicTo(38, 23, 44, 16, 42, 8);
    painter.strokePath(runner, linePen(2.4));
    QPainterPath runnerRim(QPointF(-40, 22));
    runnerRim.lineTo(30, 22);
    runnerRim.cubicTo(37, 22, 43, 15, 41, 8);
    painter.strokePath(runnerRim, rimPen());
    QPainterPath struts;
    for (const double x : {-24.0, 0.0, 22.0}) {
        struts.moveTo(x, 13);
        struts.lineTo(x + 2, 23);
    }
    painter.strokePath(struts, linePen(2.0));

    // The animals stand at x 72, 120 and 168, each 2 units higher than the one before. A phase
    // step of 1.3 rad staggers their strides, and the same phase drives the bob of up to 1.8
    // units, so bob and legs keep time.
    for (int i = 0; i < 3; ++i) {
        const double phase = 1.3 * i + 11 * elapsed;
        painter.save();
        painter.translate(72 + 48 * i, 2 - 2 * i + 1.8 * std::sin(phase));
        paintReindeer(painter, phase);
        painter.restore();
    }
}

} // namespace

double sleighScale(double width) { return std::clamp(width / 420.0, 0.8, 1.6); }

QPointF sleighPath(double m, QSizeF size) {
    const double scale = sleighScale(size.width());
    return {-190 * scale + (size.width() + 420 * scale) * m,
            size.height() * (0.4 - 0.2 * std::sin(2.6 * m)) + 6 * scale * std::sin(26 * m)};
}

double sleighHeading(double v, QSizeF size) {
    const QPointF here = sleighPath(v, size);
    // The step ahead is cut at the end of the path. At v = 1 both points coincide and atan2(0, 0)
    // gives 0, a level heading.
    const QPointF ahead = sleighPath(std::min(v + 0.01, 1.0), size);
    return std::atan2(ahead.y() - here.y(), ahead.x() - here.x());
}

Discs sleighSparkles(double v, QSizeF size) {
    const double scale = sleighScale(size.width());
    const double elapsed = flightSeconds * v;
    QRandomGenerator random(5);
    Discs sparkles;
    for (int i = 0; i < sparkleCount; ++i) {
        const double lag = trailSeconds * random.generateDouble();
        const double angle = 2 * std::numbers::pi * random.generateDouble();
        const double spread = random.generateDouble();
        // The sparkle sits where the sleigh was lag seconds ago: at v = 0.5 a lag of 1.04 s gives
        // m = 0.5 - 0.2 = 0.3.
        const double m = v - lag / flightSeconds;
        // Early in the flight a lag can reach back before the start, where there is no path yet,
        // so the trail begins with fewer sparkles.
        if (m < 0)
            continue;
        const double fade = std::pow(1 - lag / trailSeconds, 1.6);
        const double flicker = std::sin(1.7 * i + 13 * elapsed);
        const double size01 = random.generateDouble();
        const QPointF at = sleighPath(m, size);
        // Sparkles leave from the rear of the sleigh and scatter wider with age: at scale 1 and a
        // lag of 1 s, by up to 20 across and 16 up or down, after sinking 16.
        const double x = at.x() - 34 * scale + std::cos(angle) * (16 * lag + 4) * spread * scale;
        const double y = at.y() + 14 * scale + std::sin(angle) * (12 * lag + 4) * spread * scale + 16 * lag * lag * scale;
        const QRgb rgb = i % 5 == 0 ? 0xFFFFFFFF : 0xFFFFCF7A;
        // The flicker factor stays between 0.1 and 1, so a sparkle dims without vanishing and its
        // alpha does not exceed fade.
        sparkles.add(x, y, (3.2 * size01 * fade + 1.2) * scale, withAlpha(QColor::fromRgba(rgb), fade * (0.45 * flicker + 0.55)));
    }
    return sparkles;
}

void paintSleigh(QPainter &painter, QSizeF size, double v) {
    const double scale = sleighScale(size.width());
    const QPointF at = sleighPath(v, size);
    const double turn = 0.7 * sleighHeading(v, size);
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    painter.setRenderHint(QPainter::Antialiasing);

    Discs glow;
    glow.add(at.x() + 60 * scale, at.y(), 170 * scale, withAlpha(QColor::fromRgba(0xFFFFC98A), 0.3));
    glow.add(at.x() + 10 * scale, at.y(), 80 * scale, withAlpha(QColor::fromRgba(0xFFFFE2B8), 0.34));
    glow.draw(painter, QPainter::CompositionMode_Plus);
    sleighSparkles(v, size).draw(painter, QPainter::CompositionMode_Plus);

    painter.save();
    // Scaling acts on the figure first, then the turn, then the move, so it turns about the sleigh
    // and not about the area's corner.
    painter.translate(at);
    painter.rotate(turn * 180 / std::numbers::pi);
    painter.scale(scale, scale);
    paintFigure(painter, flightSeconds * v);
    painter.restore();

    // The figure's point (178, -11), turned and scaled by hand since the figure's transform is
    // already restored; with turn 0 and scale 1 it lies 178 right of and 11 above the sleigh's
    // place.
    const QPointF light(at.x() + 178 * scale * std::cos(turn) + 11 * scale * std::sin(turn),
                        at.y() + 178 * scale * std::sin(turn) - 11 * scale * std::cos(turn));
    Discs front;
    front.add(light.x(), light.y(), 13 * scale, withAlpha(QColor::fromRgba(0xFFFF4A3A), 0.75));
    front.add(light.x(), light.y(), 4 * scale, QColor::fromRgba(0xFFFFD0C8));
    front.draw(painter, QPainter::CompositionMode_Plus);
    painter.restore();
}

Sleigh::Sleigh(std::function<void()> done, QWidget *parent)
    : QWidget(parent), _flight(new OneShot(this, flightMs, std::move(done))) {
    setObjectName(QStringLiteral("sleigh"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

double Sleigh::progress() const { return _flight->value(); }

void Sleigh::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Each show event calls begin(), so the flight starts when the widget appears and not when it
    // is built.
    _flight->begin();
}

void Sleigh::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintSleigh(painter, size(), progress());
}

} // namespace seasonal
