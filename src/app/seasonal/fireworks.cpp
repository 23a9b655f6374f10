/*
 * Computes and paints a fireworks show as a function of its progress: the shells are drawn at
 * random once, and each frame works out afresh where the lights stand. Fireworks holds the shells
 * and a OneShot timeline whose value, scaled to seconds, picks the phase of each shell: waiting,
 * rising, bursting or gone. The lights are collected into a Discs batch and added over a darkened
 * backdrop. Nothing is carried from frame to frame, so skipped frames do not alter the show.
 */
#include "seasonal/fireworks.h"

#include "seasonal/colour_mix.h"
#include "seasonal/one_shot.h"
#include "toolkit/theme.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace seasonal {

namespace {

// Has to agree with Fireworks::showMs: progress is multiplied by this, so with a longer timeline
// the same show would merely run slower.
constexpr double showSeconds = 7.0;
constexpr double riseSeconds = 0.75;
constexpr double burstSeconds = 2.1;
constexpr int shellCount = 9;
constexpr int sparksPerShell = 120;
constexpr std::array<QRgb, 6> shellPalette{0xFFFFCF6B, 0xFFFF6A5C, 0xFF7CF0B4, 0xFF6FB8FF, 0xFFE79BFF, 0xFFFFF1CF};

// f is the time since launch. The 16 discs form a tail, each 0.016 s behind the one before, and l
// falls from 1 to 0 as the climb slows: halfway through the rise (m = 0.375) l is 0.25, so the
// rocket has covered 75 % of its path.
void addRocket(Discs &discs, double f, double burstX, double burstY, double height) {
    for (int j = 0; j < 16; ++j) {
        const double m = f - 0.016 * j;
        if (m < 0)
            break;
        const double l = std::pow(1 - m / riseSeconds, 2);
        discs.add(burstX + 1.4 * std::sin(30 * m), height + (1 - l) * (burstY - height), 3.4 - 0.17 * j,
                  withAlpha(QColor::fromRgba(0xFFFFD9A0), 0.8 - 0.048 * j));
    }
}

void addBurst(Discs &discs, const FireworksShell &shell, double g, double burstX, double burstY, double radius) {
    const QColor white(Qt::white);
    if (g < 1.1)
        discs.add(burstX, burstY, 2.3 * radius, withAlpha(shell.color, 0.26 * std::pow(1 - g / 1.1, 2)));
    if (g < 0.14)
        discs.add(burstX, burstY, 0.3 * radius, withAlpha(lerp(white, shell.color, 0.4), 0.6 * (1 - g / 0.14)));
    const double appear = std::clamp(2.6 * g + 0.25, 0.0, 1.0);
    for (const FireworksSpark &spark : shell.sparks) {
        // Also keeps the base of the fade's power from going negative, which would give NaN with
        // the exponent 1.35.
        if (spark.life < g)
            continue;
        // Past 55 % of its life a spark flickers between -0.1 and 1; withAlpha clamps the negative
        // part to invisible.
        const double twinkle = g > 0.55 * spark.life ? 0.45 + 0.55 * std::sin(7 * spark.twinkle + 30 * g) : 1.0;
        for (int k = 0; k < 8; ++k) {
            const double c = g - 0.026 * k;
            if (c < 0)
                break;
            // The spark slows as it nears its full distance, with 93 % covered after 1 s, while
            // the drop grows with the square of time: 26 px after 1 s, 104 px after 2.
            const double distance = shell.scale * radius * spark.radial * (1 - std::exp(-2.6 * c));
            const double fade = std::pow(1 - c / spark.life, 1.35);
            const double x = burstX + std::cos(spark.direction) * distance;
            const double y = burstY + std::sin(spark.direction) * distance + 26 * c * c;
            const QColor color = lerp(white, shell.color, std::clamp(7 * c, 0.35, 1.0));
            if (k == 0)
                discs.add(x, y, 9 * fade + 2, withAlpha(shell.color, 0.26 * fade * twinkle * appear));
            const double size = k == 0 ? 3.4 : 2.7 - 0.24 * k;
            const double strength = k == 0 ? 1.0 : 0.66 - 0.07 * k;
            discs.add(x, y, size * (0.4 * fade + 0.6), withAlpha(color, fade * twinkle * appear * strength));
        }
    }
}

} // namespace

std::vector<FireworksShell> makeFireworksShells(QRandomGenerator &random) {
    std::vector<FireworksShell> shells;
    shells.reserve(shellCount);
    for (int i = 0; i < shellCount; ++i) {
        FireworksShell shell;
        shell.x = 0.14 + 0.72 * random.generateDouble();
        shell.y = 0.12 + 0.34 * random.generateDouble();
        // The jitter is shorter than the spacing, so launch order follows the index; shell 8
        // starts between 4.16 and 4.36 s.
        shell.start = 0.52 * i + 0.2 * random.generateDouble();
        shell.scale = 0.8 + 0.5 * random.generateDouble();
        shell.color = QColor::fromRgba(shellPalette[static_cast<std::size_t>(i % 6)]);
        shell.sparks.reserve(sparksPerShell);
        for (int s = 0; s < sparksPerShell; ++s) {
            FireworksSpark spark;
            spark.direction = 2 * std::numbers::pi * random.generateDouble();
            // A uniform height on a unit sphere spreads the points evenly over it, and the root is
            // their distance from the centre seen from the front: height 0.6 gives 0.8.
            const double height = 2 * random.generateDouble() - 1;
            spark.radial = std::sqrt(1 - height * height) * (0.82 + 0.26 * random.generateDouble());
            spark.life = 1.35 + 0.9 * random.generateDouble();
            spark.twinkle = 7 * random.generateDouble();
            shell.sparks.push_back(spark);
        }
        shells.push_back(std::move(shell));
    }
    return shells;
}

double fireworksBackdropAlpha(double t, bool dark) {
    // Fades in over the first 0.5 s and out over the last 1.2 s: at t = 0.25 on a light theme the
    // result is 0.29.
    return (dark ? 0.24 : 0.58) * std::clamp(std::min(t / 0.5, (showSeconds - t) / 1.2), 0.0, 1.0);
}

Discs fireworksDiscs(const std::vector<FireworksShell> &shells, double v, QSizeF size) {
    const double t = showSeconds * v;
    const double radius = 0.3 * std::min(size.width(), size.height());
    Discs discs;
    for (const FireworksShell &shell : shells) {
        const double f = t - shell.start;
        if (f < 0)
            continue;
        const double burstX = shell.x * size.width();
        const double burstY = shell.y * size.height();
        if (f < riseSeconds) {
            addRocket(discs, f, burstX, burstY, size.height());
            continue;
        }
        const double g = f - riseSeconds;
        if (g > burstSeconds)
            continue;
        addBurst(discs, shell, g, burstX, burstY, radius);
    }
    return discs;
}

void paintFireworks(QPainter &painter, QSizeF size, const std::vector<FireworksShell> &shells, double v, bool dark) {
    painter.save();
    const QRectF area(QPointF(0, 0), size);
    painter.setClipRect(area);
    painter.fillRect(area, withAlpha(QColor(3, 8, 22), fireworksBackdropAlpha(showSeconds * v, dark)));
    fireworksDiscs(shells, v, size).draw(painter, QPainter::CompositionMode_Plus);
    painter.restore();
}

Fireworks::Fireworks(std::function<void()> done, QWidget *parent)
    : QWidget(parent), _show(new OneShot(this, showMs, std::move(done))) {
    setObjectName(QStringLiteral("fireworks"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Drawn here rather than while painting, so every frame shows the same shells.
    QRandomGenerator random = QRandomGenerator::securelySeeded();
    _shells = makeFireworksShells(random);
}

double Fireworks::progress() const { return _show->value(); }

void Fireworks::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _show->begin();
}

void Fireworks::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintFireworks(painter, size(), _shells, progress(), toolkit::Theme::current().dark());
}

} // namespace seasonal
