/*
 * Supplies the drawing helpers for painted pictures: an empty image to start from, soft lights,
 * blur, grain, colour arithmetic and saving. Blur and grain work on raw 32-bit premultiplied
 * pixels, where no colour channel may exceed alpha, and both keep to that limit. blank creates
 * images in this format and blurred converts to it, but addGrain expects it from its caller.
 */
#include "canvas.h"

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <vector>

namespace canvas {

QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    return image;
}

void glow(QPainter &painter, QPointF centre, qreal radius, const QColor &color) {
    QRadialGradient light(centre, radius);
    light.setColorAt(0, color);
    // At 45 % of the radius 45 % of the strength is left, a little less than a straight fade would
    // give, and nothing remains at the rim, so the circle shows no edge.
    light.setColorAt(0.45, alpha(color, color.alphaF() * 0.45));
    light.setColorAt(1, alpha(color, 0));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

namespace {

// One horizontal pass of a box blur over premultiplied pixels, written
// transposed so that the next pass blurs the other direction.
QImage boxPassTransposed(const QImage &source, int radius) {
    const int width = source.width();
    const int height = source.height();
    // Width and height are swapped here, so calls must come in pairs to restore the orientation.
    QImage target(height, width, source.format());
    const int span = 2 * radius + 1;
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        int red = 0, green = 0, blue = 0, alphaSum = 0;
        auto add = [&](QRgb pixel, int sign) {
            red += sign * qRed(pixel);
            green += sign * qGreen(pixel);
            blue += sign * qBlue(pixel);
            alphaSum += sign * qAlpha(pixel);
        };
        // Fills the window for x = 0, repeating the border pixel outside the row: with radius 2,
        // row[0] is counted three times.
        for (int x = -radius; x <= radius; ++x)
            add(row[std::clamp(x, 0, width - 1)], 1);
        for (int x = 0; x < width; ++x) {
            auto *out = reinterpret_cast<QRgb *>(target.scanLine(x));
            out[y] = qRgba(red / span, green / span, blue / span, alphaSum / span);
            // Slides the window by one pixel, so the cost per pixel does not grow with the radius.
            // The clamping must match the first fill or the sums drift.
            add(row[std::clamp(x + radius + 1, 0, width - 1)], 1);
            add(row[std::clamp(x - radius, 0, width - 1)], -1);
        }
    }
    return target;
}

} // namespace

QImage blurred(const QImage &image, int radius) {
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius < 1)
        return result;
    // Three box blurs come close to a Gaussian one.
    for (int pass = 0; pass < 3; ++pass)
        result = boxPassTransposed(boxPassTransposed(result, radius), radius);
    return result;
}

void addGrain(QImage &image, int amount, quint32 seed) {
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(row[x]);
            if (a == 0)
                continue;
            // For amount 2 this gives -2 to 2. One value serves all three channels, so the grain
            // changes brightness rather than tint.
            const int noise = int(random.bounded(2 * amount + 1)) - amount;
            auto channel = [&](int value) { return std::clamp(value + noise, 0, a); };
            row[x] = qRgba(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])), a);
        }
    }
}

bool save(const QImage &image, const QString &path, int quality) {
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QImageWriter writer(path);
    writer.setQuality(quality);
    // Other extensions lose their alpha channel, which JPEG cannot store; the comparison is
    // case-sensitive.
    const bool opaque = !path.endsWith(QLatin1String(".png")) && !path.endsWith(QLatin1String(".ico"));
    return writer.write(opaque ? image.convertToFormat(QImage::Format_RGB32) : image);
}

QColor mix(const QColor &from, const QColor &to, qreal t) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// Replaces the alpha instead of multiplying it, which is why glow multiplies by the old one
// itself.
QColor alpha(QColor color, qreal value) {
    color.setAlphaF(float(std::clamp(value, 0.0, 1.0)));
    return color;
}

} // namespace canvas
