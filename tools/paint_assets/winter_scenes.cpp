/*
 * Paints the winter pictures in code, by night and at dawn, and saves them to a folder. writeAll
 * runs through both times of day, asks landscape and tree for images and stops at the first that
 * cannot be saved. Both painters take their colours from palette and the outline of the snow from
 * hills, then work from back to front: sky, glow, snow, trees, falling flakes. Fixed random seeds
 * keep the scattered details from changing at each run.
 */
#include "winter_scenes.h"

#include "canvas.h"
#include "winter_motifs.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace winter {

namespace {

constexpr double pi = std::numbers::pi;

// palette fills these fields by position, so a change of order here must be made in both of its
// rows too.
struct Palette {
    QColor skyTop, skyBottom, light, farHills, nearSnow, needles, stars;
};

Palette palette(bool night) {
    if (night)
        return {QColor(0x08, 0x10, 0x2c), QColor(0x2a, 0x3a, 0x6e), QColor(0xe8, 0xee, 0xff),
                QColor(0x3a, 0x4a, 0x7c), QColor(0xc9, 0xd6, 0xf2), QColor(0x17, 0x3a, 0x40), Qt::white};
    return {QColor(0x8f, 0xb4, 0xe6), QColor(0xfb, 0xd3, 0xc4), QColor(0xff, 0xe9, 0xc9),
            QColor(0xb7, 0xc3, 0xe4), QColor(0xf7, 0xf8, 0xff), QColor(0x2d, 0x5e, 0x55), Qt::white};
}

// A hill line across the box at that height, with gentle waves.
QPainterPath hills(const QRectF &box, qreal level, qreal amplitude, qreal waves, qreal phase) {
    QPainterPath path;
    path.moveTo(box.left(), box.bottom());
    for (int i = 0; i <= 120; ++i) {
        const qreal x = box.left() + box.width() * i / 120;
        const qreal u = qreal(i) / 120;
        // The weights 0.7 and 0.3 add up to 1, so the line stays within amplitude of level: 712.8
        // with 75.6 keeps it between 637.2 and 788.4. y grows downwards, hence the minus for a
        // crest. waves counts half periods, so 2.2 gives 1.1 full swings of the main sine.
        path.lineTo(x, level - amplitude * (std::sin(u * pi * waves + phase) * 0.7 + std::sin(u * pi * waves * 2.3 + phase * 1.7) * 0.3));
    }
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

// Positions are fractions of width and height, while sizes are fractions of the shorter side. Both
// sides must be above zero, because the tree count divides by unit.
QImage landscape(int width, int height, bool night) {
    const Palette colors = palette(night);
    QImage image = canvas::blank(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width, height);
    // The scene is laid out on the shorter side, so that every frame shows
    // sky, hills and trees in proportion.
    const qreal unit = std::min(width, height);
    QLinearGradient sky(box.topLeft(), box.bottomLeft());
    // The lower colour is reached at 70% of the height, about where the hills begin.
    sky.setColorAt(0, colors.skyTop);
    sky.setColorAt(0.7, colors.skyBottom);
    sky.setColorAt(1, colors.skyBottom);
    painter.fillRect(box, sky);
    const QPointF lightAt(width * 0.72, height * 0.22);
    canvas::glow(painter, lightAt, unit * 0.55, canvas::alpha(colors.light, night ? 0.22 : 0.6));
    if (night) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.light);
        painter.drawEllipse(lightAt, unit * 0.045, unit * 0.045);
        QRandomGenerator random(17);
        // One star for each 2500 pixels, so 1600 by 480 gets 307.
        for (int i = 0; i < width * height / 2500; ++i) {
            const QPointF at(random.bounded(qreal(width)), random.bounded(height * 0.7));
            // The cube makes most stars small and faint: a draw of 0.5 becomes 0.125. The same
            // value drives opacity and radius, so brighter stars are also larger.
            const qreal bright = std::pow(random.bounded(1.0), 3);
            painter.setBrush(canvas::alpha(colors.stars, 0.3 + 0.6 * bright));
            painter.drawEllipse(at, unit * (0.0012 + bright * 0.002), unit * (0.0012 + bright * 0.002));
        }
    }
    // The night branch is skipped at dawn, so the pen is turned off here for both; otherwise the
    // hills would get an outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(canvas::alpha(colors.farHills, 0.85));
    painter.drawPath(hills(box, height * 0.66, unit * 0.07, 2.2, 0.6));
    painter.setBrush(canvas::mix(colors.farHills, colors.nearSnow, 0.55));
    painter.drawPath(hills(box, height * 0.74, unit * 0.05, 1.6, 2.2));
    // Trees on the middle slope, smaller further away.
    QRandomGenerator random(23);
    // Wider frames get more trees: 1600 by 480 gives 30, 1080 by 1920 gives 9.
    const int trees = std::max(6, int(width / unit * 9));
    for (int i = 0; i < trees; ++i) {
        // Each tree has its own slot of width / trees and starts within the first 80% of it, which
        // spreads the row without even gaps.
        const qreal x = width * (qreal(i) + random.bounded(0.8)) / trees;
        const qreal size = unit * (0.1 + random.bounded(0.1));
        const qreal ground = height * (0.77 + random.bounded(0.05));
        firTree(painter, QRectF(x - size * 0.35, ground - size, size * 0.7, size),
                canvas::mix(colors.needles, colors.farHills, 0.35), colors.nearSnow);
    }
    QLinearGradient snow(0, height * 0.78, 0, height);
    snow.setColorAt(0, colors.nearSnow);
    snow.setColorAt(1, canvas::mix(colors.nearSnow, Qt::white, night ? 0.2 : 0.6));
    painter.setBrush(snow);
    painter.drawPath(hills(box, height * 0.86, unit * 0.04, 1.2, 4.0));
    // Two tall trees in front, on the left.
    firTree(painter, QRectF(width * 0.06, height * 0.88 - unit * 0.42, unit * 0.28, unit * 0.42), colors.needles,
            colors.nearSnow);
    firTree(painter, QRectF(width * 0.06 + unit * 0.2, height * 0.9 - unit * 0.3, unit * 0.2, unit * 0.3), colors.needles,
            colors.nearSnow);
    snowfall(painter, box, int(width * height / 9000), 41, unit / 900);
    // The painter must let go of the image before the grain changes its pixels.
    painter.end();
    canvas::addGrain(image, 2, 13 + night);
    return image;
}

QImage tree(int size, bool night) {
    const Palette colors = palette(night);
    QImage image = canvas::blank(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    QLinearGradient sky(box.topLeft(), box.bottomLeft());
    sky.setColorAt(0, colors.skyTop);
    sky.setColorAt(1, colors.skyBottom);
    painter.fillRect(box, sky);
    canvas::glow(painter, QPointF(size * 0.5, size * 0.45), size * 0.5, canvas::alpha(colors.light, night ? 0.25 : 0.55));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.nearSnow);
    painter.drawPath(hills(box, size * 0.84, size * 0.03, 1.0, 1.0));
    // The box ends at 0.88 of the size, below the snow line's lowest possible point of 0.87, so
    // the tree's foot stands in the snow.
    firTree(painter, QRectF(size * 0.27, size * 0.16, size * 0.46, size * 0.72), colors.needles, colors.nearSnow);
    // A star on the top.
    painter.setBrush(QColor(0xff, 0xd5, 0x6a));
    QPainterPath star;
    // Ten corners, 36 degrees apart, alternate between the outer and inner radius to give five
    // points. The angle starts at minus 90 degrees, which puts the first point straight up.
    for (int point = 0; point < 10; ++point) {
        const qreal radius = size * (point % 2 ? 0.018 : 0.045);
        const qreal angle = -pi / 2 + point * pi / 5;
        const QPointF at(size * 0.5 + radius * std::cos(angle), size * 0.15 + radius * std::sin(angle));
        point ? star.lineTo(at) : star.moveTo(at);
    }
    star.closeSubpath();
    canvas::glow(painter, QPointF(size * 0.5, size * 0.15), size * 0.12, QColor(0xff, 0xd5, 0x6a, 120));
    painter.drawPath(star);
    // The divisor is a double to keep the fraction; a size of 440 gives 110 flakes at scale 1.
    snowfall(painter, box, size / 4, 3, size / 440.0);
    painter.end();
    canvas::addGrain(image, 2, 19 + night);
    return image;
}

bool writeAll(const QString &folder) {
    const QDir into(folder);
    for (const bool night : {true, false}) {
        const QString prefix = night ? QStringLiteral("night_") : QStringLiteral("dawn_");
        auto save = [&](const QImage &image, const char *name) {
            return canvas::save(image, into.filePath(prefix + QString::fromLatin1(name) + QStringLiteral(".webp")), 82);
        };
        // Kept in a variable because it is saved as it is and also shrunk to 960 pixels for the
        // blurred picture.
        const QImage wide = landscape(1920, 1080, night);
        // The || chain paints and saves one picture at a time, so a failure skips the rest, while
        // files already written stay in the folder.
        if (!save(landscape(1600, 480, night), "head") || !save(wide, "wide") || !save(landscape(1080, 1920, night), "phone") ||
            !save(canvas::blurred(wide.scaledToWidth(960, Qt::SmoothTransformation), 14), "blur") ||
            !save(tree(440, night), "tree"))
            return false;
    }
    return true;
}

} // namespace winter
