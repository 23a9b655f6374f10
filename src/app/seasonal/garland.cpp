/*
 * Lays out and paints a string of lights as a function of width, clock time and the moment of the
 * last pulse. garlandBulbs() places the bulbs on the same curve that paintGarland() strokes as the
 * wire, so the two formulas have to change together. garlandBulbPower() gives each bulb a
 * strength, which garlandBulbLook() turns into opacities and a body colour. The Garland widget
 * takes the time from its FrameClock, repaints on each tick and restarts the pulse when the
 * message id changes.
 */
#include "seasonal/garland.h"

#include "seasonal/colour_mix.h"
#include "seasonal/frame_clock.h"
#include "seasonal/sprites.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace seasonal {

namespace {

constexpr int bulbsPerSegment = 8;
constexpr std::array<QRgb, 6> bulbPalette{0xFFFFD68C, 0xFFFFC46E, 0xFFFFD68C, 0xFFFF7860, 0xFFFFD68C, 0xFF78E1B4};
constexpr QRgb darkWire = 0xFF13211C;
constexpr QRgb lightWire = 0xFF3B4F46;
constexpr QRgb capColor = 0xFF26352D;
constexpr QRgb highlightColor = 0xFFFFFDF2;

// Sideways shift in pixels, at most 2.2 either way, with a period of about 7 s; the phase differs
// per segment so neighbouring arcs do not swing together.
double sway(double t, int segment) { return 2.2 * std::sin(0.9 * t + 1.7 * segment); }

} // namespace

// A width of 400 gives 400 / 138 = 2.9, rounded to 3 arcs. The floor of 2 also keeps width /
// segments valid at width 0.
int garlandSegments(double width) { return std::max(2, static_cast<int>(std::lround(width / 138.0))); }

QColor garlandBulbColor(int number) { return QColor::fromRgba(bulbPalette[static_cast<std::size_t>(number % 6)]); }

double garlandBulbPower(int number, double t, double pulseStart) {
    // The pulse reaches each bulb 0.035 s after the one before, so bulb 20 flares 0.7 s after the
    // start. It jumps by 0.6 and decays; at the 1.6 s cut-off less than 0.004 is left.
    const double since = t - pulseStart - 0.035 * number;
    const double pulse = since > 0 && since < 1.6 ? 0.6 * std::exp(-3.2 * since) : 0.0;
    return std::clamp(0.3 * std::sin(1.5 * t - 0.55 * number) + 0.62 + pulse, 0.0, 1.25);
}

std::vector<GarlandBulb> garlandBulbs(double width, double t, double pulseStart) {
    const int segments = garlandSegments(width);
    const double span = width / segments;
    std::vector<GarlandBulb> bulbs;
    bulbs.reserve(static_cast<std::size_t>(segments * bulbsPerSegment));
    for (int i = 0; i < segments; ++i) {
        const double start = i * span;
        const double s = sway(t, i);
        for (int j = 0; j < bulbsPerSegment; ++j) {
            const double q = (j + 0.5) / bulbsPerSegment;
            const double r = 1 - q;
            GarlandBulb bulb;
            bulb.number = bulbsPerSegment * i + j;
            // Cubic Bezier with control points at 0.3 and 0.7 of the span, both moved by the sway.
            // The heights 0, 30, 30, 0 reduce to 90qr because q + r = 1, so the arc sags 22.5 px
            // at its middle.
            bulb.x = start + span * (3 * r * r * q * 0.3 + 3 * r * q * q * 0.7 + q * q * q) + 3 * s * q * r;
            bulb.y = 90 * q * r;
            bulb.color = garlandBulbColor(bulb.number);
            bulb.power = garlandBulbPower(bulb.number, t, pulseStart);
            bulbs.push_back(bulb);
        }
    }
    return bulbs;
}

GarlandBulbLook garlandBulbLook(QColor color, double power, bool dark) {
    // Above 1 a pulse shows in the glows alone; body and highlight stop at full strength.
    const double lit = std::clamp(power, 0.0, 1.0);
    GarlandBulbLook look;
    look.largeGlowAlpha = (dark ? 0.34 : 0.26) * power;
    look.smallGlowAlpha = std::clamp(0.55 * power, 0.0, 1.0);
    look.highlightAlpha = 0.7 * lit + 0.25;
    look.body = lerp(lerp(color, Qt::black, 0.45), color, lit);
    return look;
}

void paintGarland(QPainter &painter, double width, double t, double pulseStart, bool dark) {
    const std::vector<GarlandBulb> bulbs = garlandBulbs(width, t, pulseStart);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    Discs glows;
    for (const GarlandBulb &bulb : bulbs) {
        const GarlandBulbLook look = garlandBulbLook(bulb.color, bulb.power, dark);
        glows.add(bulb.x, bulb.y + 6, 26, withAlpha(bulb.color, look.largeGlowAlpha));
        glows.add(bulb.x, bulb.y + 6, 11, withAlpha(bulb.color, look.smallGlowAlpha));
    }
    // Adding light on a light background would wash out to white, so there the glows are blended
    // normally.
    glows.draw(painter, dark ? QPainter::CompositionMode_Plus : QPainter::CompositionMode_SourceOver);

    const int segments = garlandSegments(width);
    const double span = width / segments;
    QPainterPath wire;
    for (int i = 0; i < segments; ++i) {
        const double start = i * span;
        const double s = sway(t, i);
        wire.moveTo(start, 0);
        wire.cubicTo(start + 0.3 * span + s, 30, start + 0.7 * span + s, 30, start + span, 0);
    }
    painter.strokePath(wire, QPen(QColor::fromRgba(dark ? darkWire : lightWire), 1.3));

    Discs highlights;
    painter.setPen(Qt::NoPen);
    for (const GarlandBulb &bulb : bulbs) {
        const GarlandBulbLook look = garlandBulbLook(bulb.color, bulb.power, dark);
        painter.fillRect(QRectF(bulb.x - 1.5, bulb.y - 1, 3, 4), QColor::fromRgba(capColor));
        painter.setBrush(look.body);
        painter.drawEllipse(QRectF(QPointF(bulb.x - 2.9, bulb.y + 2.4), QPointF(bulb.x + 2.9, bulb.y + 11.6)));
        highlights.add(bulb.x - 0.6, bulb.y + 6.4, 3.4, withAlpha(QColor::fromRgba(highlightColor), look.highlightAlpha));
    }
    highlights.draw(painter, QPainter::CompositionMode_SourceOver);
    painter.restore();
}

Garland::Garland(qint64 lastMessageId, QWidget *parent, Clock &clock)
    : QWidget(parent), _lastMessageId(lastMessageId) {
    setObjectName(QStringLiteral("garland"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(barHeight);
    _frames = new FrameClock(this, clock);
    connect(_frames, &FrameClock::timeChanged, this, qOverload<>(&QWidget::update));
    // With reduced motion no ticks arrive, so a theme change has to ask for its own repaint.
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void Garland::setLastMessageId(qint64 id) {
    if (id == _lastMessageId)
        return;
    _lastMessageId = id;
    // Frame clock time, not wall time: if the clock is stopped, the pulse waits and runs when it
    // continues.
    _pulseStart = _frames->time();
    update();
}

void Garland::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintGarland(painter, width(), _frames->time(), _pulseStart, toolkit::Theme::current().dark());
}

} // namespace seasonal
