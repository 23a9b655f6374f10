/*
 * Paints six abstract backgrounds from formulas and fixed-seed random numbers. writeAll goes
 * through the name table once per theme and asks paint for a picture; paint makes the blank image,
 * hands a painter to the function stored under that name and adds the grain last. The scene
 * functions share no state and measure from (0, 0) rather than from the box's corner, so the box
 * has to start there. The dark flag changes colours and opacities but not shapes, so both themes
 * of a wallpaper have the same layout.
 */
#include "wallpapers.h"

#include "canvas.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

namespace wallpapers {

namespace {

constexpr double pi = std::numbers::pi;

void verticalGradient(QPainter &painter, const QRectF &box, const QColor &top, const QColor &bottom) {
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(box, gradient);
}

// Layers of sand under a quiet sky, each ridge catching a little light.
void dunes(QPainter &painter, const QRectF &box, bool dark) {
    const qreal w = box.width(), h = box.height();
    verticalGradient(painter, box, dark ? QColor(0x14, 0x16, 0x33) : QColor(0xfb, 0xe9, 0xd7),
                     dark ? QColor(0x3a, 0x27, 0x4a) : QColor(0xf6, 0xd5, 0xb8));
    canvas::glow(painter, QPointF(w * 0.72, h * 0.22), h * 0.5,
                 dark ? QColor(0xb8, 0xa8, 0xff, 50) : QColor(0xff, 0xf6, 0xe0, 200));
    const QColor far = dark ? QColor(0x43, 0x2f, 0x5a) : QColor(0xf1, 0xc8, 0xa4);
    const QColor near = dark ? QColor(0x22, 0x18, 0x33) : QColor(0xd9, 0x9a, 0x6c);
    constexpr int layers = 6;
    // Bases step down from 0.38 h for the farthest layer to 0.98 h for the nearest, so the layers
    // have to be painted in this order, each over the one before.
    for (int layer = 0; layer < layers; ++layer) {
        const qreal f = qreal(layer) / (layers - 1);
        const qreal base = h * (0.38 + 0.12 * layer);
        QPainterPath ridge;
        ridge.moveTo(0, base);
        constexpr int steps = 96;
        for (int i = 1; i <= steps; ++i) {
            const qreal x = w * i / steps;
            // The phase shift and the changing wave count keep neighbouring ridges from running in
            // parallel: the long wave covers 0.65 of a period across the width in layer 0 and 1.15
            // in layer 5.
            const qreal phase = layer * 1.7;
            const qreal y = base - h * 0.06 * std::sin(x / w * pi * (1.3 + 0.2 * layer) + phase) -
                            h * 0.025 * std::sin(x / w * pi * 3.1 + phase * 2.3);
            ridge.lineTo(x, y);
        }
        // The fill needs an outline closed along the bottom, while the crest light needs the open
        // ridge; closing the ridge itself would stroke the sides and the bottom too.
        QPainterPath body = ridge;
        body.lineTo(w, h);
        body.lineTo(0, h);
        body.closeSubpath();
        const QColor tone = canvas::mix(far, near, f);
        // The two waves lift a crest at most 0.085 h above its base, so the lighter tone starts
        // about there and has faded into the plain tone 0.3 h below the base.
        QLinearGradient shade(0, base - h * 0.08, 0, base + h * 0.3);
        shade.setColorAt(0, tone.lighter(dark ? 120 : 106));
        shade.setColorAt(1, tone);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawPath(body);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(dark ? QColor(0xc9, 0xb8, 0xff, 40) : QColor(0xff, 0xf4, 0xe6, 120), h * 0.004));
        painter.drawPath(ridge);
    }
}

// Folds of silk: many fine threads between two flowing curves.
void silk(QPainter &painter, const QRectF &box, bool dark) {
    const qreal w = box.width(), h = box.height();
    verticalGradient(painter, box, dark ? QColor(0x1a, 0x12, 0x2e) : QColor(0xf7, 0xf0, 0xfb),
                     dark ? QColor(0x10, 0x1c, 0x36) : QColor(0xe9, 0xef, 0xfb));
    const QColor thread = dark ? QColor(0xc4, 0x9b, 0xff) : QColor(0x9a, 0x7b, 0xd8);
    const QColor sheen = dark ? QColor(0x7f, 0xd3, 0xff) : QColor(0xf0, 0x9a, 0xc8);
    // The threads are nearly transparent, so the colour of the cloth builds up where they overlap.
    for (int fold = 0; fold < 2; ++fold) {
        constexpr int threads = 90;
        for (int i = 0; i < threads; ++i) {
            const qreal t = qreal(i) / (threads - 1);
            QPainterPath path;
            const qreal offset = fold * h * 0.38;
            // Height of thread t at x. The spread makes a fold between 0.12 h and 0.34 h deep, and
            // t also enters both wave phases, so neighbouring threads are not just shifted copies
            // of one curve.
            auto y = [&](qreal x) {
                const qreal u = x / w;
                // The threads fan out and gather again, like cloth in folds.
                const qreal spread = 0.12 + 0.22 * (0.5 + 0.5 * std::sin(u * pi * 1.3 + fold * 1.9));
                return h * (0.1 + spread * t) + offset * (0.6 + 0.4 * u) +
                       h * 0.12 * std::sin(u * pi * 1.6 + t * 0.5 + fold * 2.1) +
                       h * 0.03 * std::sin(u * pi * 3.4 - t * 1.2);
            };
            // The path starts and ends 10 units outside the box, so no thread end shows at the
            // sides.
            path.moveTo(-10, y(-10));
            for (int step = 1; step <= 120; ++step) {
                const qreal x = -10 + (w + 20) * step / 120;
                path.lineTo(x, y(x));
            }
            // Opacity falls to practically nothing at the first and last thread, which lets a fold
            // dissolve without a hard border.
            const qreal edge = std::sin(t * pi);
            // The exponent holds the sheen back towards the later threads: at t 0.5 the mix is
            // only 0.35.
            QColor color = canvas::mix(thread, sheen, std::pow(t, 1.5));
            painter.setPen(QPen(canvas::alpha(color, (dark ? 0.12 : 0.16) * edge), h * 0.003));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
    canvas::glow(painter, QPointF(w * 0.3, h * 0.4), h * 0.6, canvas::alpha(sheen, dark ? 0.08 : 0.18));
}

// Clouds of gas and a scatter of stars.
void nebula(QPainter &painter, const QRectF &box, bool dark) {
    const qreal w = box.width(), h = box.height();
    verticalGradient(painter, box, dark ? QColor(0x07, 0x0b, 0x1f) : QColor(0xee, 0xec, 0xfb),
                     dark ? QColor(0x12, 0x0a, 0x26) : QColor(0xf8, 0xee, 0xf6));
    // A quarter of the size, 400 by 300 for 1600 by 1200, is enough for such soft shapes. The blur
    // radius of 6 then acts like about 24 pixels of the full picture.
    QImage clouds = canvas::blank(int(w / 4), int(h / 4));
    {
        // The inner scope ends this painter before the image is blurred. Its scale lets the loop
        // work in full-size coordinates.
        QPainter cloud(&clouds);
        cloud.setRenderHint(QPainter::Antialiasing);
        cloud.scale(0.25, 0.25);
        QRandomGenerator random(21);
        const std::array<QColor, 3> tints = dark ? std::array<QColor, 3>{QColor(0x7b, 0x3f, 0xe4), QColor(0xd9, 0x46, 0x9b),
                                                                          QColor(0x2b, 0x9f, 0xd8)}
                                                 : std::array<QColor, 3>{QColor(0xb8, 0x9c, 0xf5), QColor(0xf5, 0xa9, 0xcf),
                                                                          QColor(0x9f, 0xd6, 0xf2)};
        for (int i = 0; i < 26; ++i) {
            // Along a diagonal band, thinning at its ends.
            const qreal t = random.bounded(1.0);
            // The band runs from the lower left (0.05 w, 0.8 h) to the upper right (0.95 w, 0.2
            // h), with a scatter of up to 0.1 w and 0.15 h to either side.
            const QPointF at(w * (0.05 + 0.9 * t) + random.bounded(w * 0.2) - w * 0.1,
                             h * (0.8 - 0.6 * t) + random.bounded(h * 0.3) - h * 0.15);
            canvas::glow(cloud, at, h * (0.12 + random.bounded(0.22)),
                         canvas::alpha(tints[i % 3], (dark ? 0.28 : 0.35) * std::sin(t * pi)));
        }
    }
    painter.drawImage(box, canvas::blurred(clouds, 6));
    // The stars have their own generator, so changing the number of clouds leaves them where they
    // are.
    QRandomGenerator random(5);
    painter.setPen(Qt::NoPen);
    const QColor star = dark ? Qt::white : QColor(0x6a, 0x5a, 0xa8);
    // The count follows the area: 457 stars for 1600 by 1200.
    for (int i = 0; i < int(w * h / 4200); ++i) {
        const QPointF at(random.bounded(w), random.bounded(h));
        // Cubing makes faint stars common and bright ones rare: passing the 0.6 limit for a halo
        // takes a draw above about 0.84, roughly one star in six.
        const qreal bright = std::pow(random.bounded(1.0), 3);
        painter.setBrush(canvas::alpha(star, (dark ? 0.25 : 0.15) + bright * 0.6));
        painter.drawEllipse(at, h * (0.0008 + bright * 0.0016), h * (0.0008 + bright * 0.0016));
        if (bright > 0.6)
            canvas::glow(painter, at, h * 0.012, canvas::alpha(star, dark ? 0.35 : 0.2));
    }
}

// A smooth height field for the relief's contour lines.
double height(double x, double y) {
    // The three waves sum to at most 1.95 either way; the last term adds a single round hill of
    // 0.8 centred on (1.9, 1.1).
    return std::sin(x * 2.1 + 0.3) * std::cos(y * 1.7 - 0.4) + 0.6 * std::sin(x * 3.7 - y * 2.3 + 1.1) +
           0.35 * std::cos(x * 5.3 + y * 4.1) + 0.8 * std::exp(-((x - 1.9) * (x - 1.9) + (y - 1.1) * (y - 1.1)) * 1.4);
}

// Contour lines of a landscape, drawn by marching squares over the field.
void relief(QPainter &painter, const QRectF &box, bool dark) {
    const qreal w = box.width(), h = box.height();
    verticalGradient(painter, box, dark ? QColor(0x10, 0x1d, 0x22) : QColor(0xf1, 0xf5, 0xee),
                     dark ? QColor(0x16, 0x24, 0x20) : QColor(0xe6, 0xee, 0xe2));
    constexpr int columns = 240;
    // Rows follow the aspect ratio to keep the cells about square, 180 for 1600 by 1200. The grid
    // holds one more value than cells in both directions, since the last cell needs its right and
    // lower corners.
    const int rows = int(columns * h / w);
    std::vector<double> grid(std::size_t((columns + 1) * (rows + 1)));
    // The field is sampled once and read again for all 25 levels. Both axes use the same scale, 4
    // units to the width, so the landscape is not stretched.
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            grid[std::size_t(j * (columns + 1) + i)] = height(4.0 * i / columns, 4.0 * h / w * j / rows);
    auto field = [&](int i, int j) { return grid[std::size_t(j * (columns + 1) + i)]; };
    const QColor line = dark ? QColor(0x8f, 0xd1, 0xb8) : QColor(0x5d, 0x86, 0x70);
    painter.setBrush(Qt::NoBrush);
    const qreal sx = w / columns, sy = h / rows;
    for (int level = -12; level <= 12; ++level) {
        const double value = level * 0.18;
        const bool major = level % 4 == 0;
        QVector<QLineF> segments;
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i) {
                // Values and positions go round the cell in the same order, clockwise from the top
                // left, so an edge number means the same side in both arrays.
                const double c[4] = {field(i, j), field(i + 1, j), field(i + 1, j + 1), field(i, j + 1)};
                const QPointF corner[4] = {{i * sx, j * sy}, {(i + 1) * sx, j * sy}, {(i + 1) * sx, (j + 1) * sy},
                                           {i * sx, (j + 1) * sy}};
                QPointF crossing[4];
                int found = 0;
                for (int edge = 0; edge < 4; ++edge) {
                    const double a = c[edge], b = c[(edge + 1) % 4];
                    // A corner exactly on the level counts as not below it. An edge is crossed
                    // only when its ends fall on different sides, so b - a is never zero here.
                    // With a 0.1, b 0.3 and value 0.18, t is 0.4.
                    if ((a < value) != (b < value)) {
                        const double t = (value - a) / (b - a);
                        crossing[found++] = corner[edge] + (corner[(edge + 1) % 4] - corner[edge]) * t;
                    }
                }
                // A trip round the four corners changes sides an even number of times, so found is
                // 0, 2 or 4. Four crossings, at a saddle, are paired in edge order: top with
                // right, bottom with left.
                for (int k = 0; k + 1 < found; k += 2)
                    segments.append(QLineF(crossing[k], crossing[k + 1]));
            }
        }
        // Round caps cover the joints, as a contour is drawn from loose segments and not as one
        // path.
        painter.setPen(QPen(canvas::alpha(line, major ? (dark ? 0.3 : 0.34) : (dark ? 0.14 : 0.17)),
                            h * (major ? 0.0022 : 0.0014), Qt::SolidLine, Qt::RoundCap));
        painter.drawLines(segments);
    }
}

// Shallow water with light dancing on the bottom.
void lagoon(QPainter &painter, const QRectF &box, bool dark) {
    const qreal w = box.width(), h = box.height();
    verticalGradient(painter, box, dark ? QColor(0x05, 0x25, 0x33) : QColor(0xd9, 0xf5, 0xf2),
                     dark ? QColor(0x06, 0x3a, 0x48) : QColor(0xa9, 0xe4, 0xe4));
    // The caustics: the bright borders between wobbly cells, worked out on a
    // smaller grid and smoothed when drawn.
    const int cw = int(w / 2), ch = int(h / 2);
    QImage light = canvas::blank(cw, ch);
    const QColor glint = dark ? QColor(0x6f, 0xe6, 0xe0) : Qt::white;
    const double cells = 14.0;
    // One feature point per cell, around the visible cells and a margin.
    const int gridColumns = int(cells) + 4, gridRows = int(cells * ch / cw) + 4;
    // For 800 by 600 pixels the view is 14 by 10.5 cells and this array 18 by 14.
    std::vector<QPointF> features(std::size_t(gridColumns * gridRows));
    QRandomGenerator scatter(7);
    // Staying 0.15 away from the cell's sides keeps points of neighbouring cells at least 0.3
    // apart.
    for (QPointF &point : features)
        point = QPointF(0.15 + 0.7 * scatter.bounded(1.0), 0.15 + 0.7 * scatter.bounded(1.0));
    // Array index 2 is cell 0, so the wobble and the neighbour search can reach cells -2 and -1.
    // Clamping repeats the outermost offsets beyond the array. The result is a position in cell
    // units, not an offset within the cell.
    auto feature = [&](int i, int j) {
        const int column = std::clamp(i + 2, 0, gridColumns - 1), row = std::clamp(j + 2, 0, gridRows - 1);
        return features[std::size_t(row * gridColumns + column)] + QPointF(i, j);
    };
    for (int y = 0; y < ch; ++y) {
        // Writing pixels directly relies on blank() giving 32-bit premultiplied pixels, the form
        // that qPremultiply produces below.
        auto *row = reinterpret_cast<QRgb *>(light.scanLine(y));
        for (int x = 0; x < cw; ++x) {
            double u = cells * x / cw, v = cells * y / cw;
            // Bending the lookup position instead of the cells makes the borders wobble. The shift
            // stays within 0.32 of a cell, which the margin covers.
            const double wu = u + 0.22 * std::sin(v * 1.7 + 0.4) + 0.1 * std::sin(u * 3.1 + v * 1.3);
            const double wv = v + 0.22 * std::sin(u * 1.5 + 2.1) + 0.1 * std::sin(v * 2.9 - u * 1.1);
            // Nine exceeds any distance within the 3 by 3 search, so the first point examined
            // replaces it.
            double first = 9, second = 9;
            for (int j = int(std::floor(wv)) - 1; j <= int(std::floor(wv)) + 1; ++j)
                for (int i = int(std::floor(wu)) - 1; i <= int(std::floor(wu)) + 1; ++i) {
                    const QPointF f = feature(i, j);
                    const double d = std::hypot(f.x() - wu, f.y() - wv);
                    // The old nearest distance has to move to second before it is overwritten,
                    // because the gap between the two is what marks a border.
                    if (d < first) {
                        second = first;
                        first = d;
                    } else if (d < second) {
                        second = d;
                    }
                }
            // The gap is 0 on the border between two cells and the light is gone once it reaches
            // 0.09. At 0.045 edge is 0.5, and squaring leaves a quarter of the light.
            const double edge = std::clamp((second - first) / 0.09, 0.0, 1.0);
            // Brighter where cells meet at a corner, as light gathers there.
            const double intensity = std::pow(1 - edge, 2) * (0.55 + 0.45 * std::clamp(1 - first * 1.6, 0.0, 1.0));
            const double a = std::clamp(intensity * (dark ? 0.32 : 0.55), 0.0, 1.0);
            row[x] = qPremultiply(qRgba(glint.red(), glint.green(), glint.blue(), int(a * 255)));
        }
    }
    painter.drawImage(box, canvas::blurred(light, 2));
    canvas::glow(painter, QPointF(w * 0.2, 0), h * 0.8, dark ? QColor(0x4f, 0xd8, 0xd0, 40) : QColor(255, 255, 255, 120));
}

// Out-of-focus lights.
void bokeh(QPainter &painter, const QRectF &box, bool dark) {
    const qreal w = box.width(), h = box.height();
    QLinearGradient base(box.topLeft(), box.bottomRight());
    base.setColorAt(0, dark ? QColor(0x14, 0x10, 0x30) : QColor(0xfd, 0xee, 0xe6));
    base.setColorAt(1, dark ? QColor(0x2a, 0x0f, 0x32) : QColor(0xf1, 0xe6, 0xfb));
    painter.fillRect(box, base);
    const std::array<QColor, 4> tints =
        dark ? std::array<QColor, 4>{QColor(0xff, 0x9e, 0x6b), QColor(0xff, 0x6f, 0xb5), QColor(0x8d, 0x7c, 0xff),
                                     QColor(0x5c, 0xd3, 0xff)}
             : std::array<QColor, 4>{QColor(0xff, 0xb3, 0x8a), QColor(0xff, 0x9c, 0xc9), QColor(0xb7, 0xa6, 0xff),
                                     QColor(0x9a, 0xdc, 0xf5)};
    // Depth 0 lays 18 large, strongly blurred discs, and depth 1 puts 26 small, sharper ones over
    // them. At a height of 1200 the blur radii are 14 and 3; the blur works on a whole image,
    // hence a layer for each.
    for (int depth = 0; depth < 2; ++depth) {
        QImage layer = canvas::blank(int(w), int(h));
        QPainter lights(&layer);
        lights.setRenderHint(QPainter::Antialiasing);
        QRandomGenerator random(31 + depth);
        for (int i = 0; i < (depth == 0 ? 18 : 26); ++i) {
            const qreal radius = h * (depth == 0 ? 0.09 + random.bounded(0.08) : 0.025 + random.bounded(0.05));
            const QPointF at(random.bounded(w), random.bounded(h));
            const QColor tint = tints[random.bounded(4)];
            // The disc is strongest at 0.85 of its radius and weaker in the middle, like a point
            // of light out of focus in a lens.
            QRadialGradient disc(at, radius);
            const qreal strength = dark ? 0.22 : 0.32;
            disc.setColorAt(0, canvas::alpha(tint, strength * 0.7));
            disc.setColorAt(0.85, canvas::alpha(tint, strength));
            disc.setColorAt(1, canvas::alpha(tint, strength * 0.4));
            lights.setPen(Qt::NoPen);
            lights.setBrush(disc);
            lights.drawEllipse(at, radius, radius);
        }
        // The painter has to be finished before the blur reads the layer.
        lights.end();
        painter.drawImage(0, 0, canvas::blurred(layer, depth == 0 ? int(h * 0.012) : int(h * 0.003)));
    }
}

using Painter = std::function<void(QPainter &, const QRectF &, bool)>;

// A new entry here can be painted by name and is written by writeAll with no other change. The map
// is built on the first call and iterates in name order.
const std::map<QString, Painter> &painters() {
    static const std::map<QString, Painter> all{
        {QStringLiteral("dunes"), dunes},   {QStringLiteral("silk"), silk},     {QStringLiteral("nebula"), nebula},
        {QStringLiteral("relief"), relief}, {QStringLiteral("lagoon"), lagoon}, {QStringLiteral("bokeh"), bokeh},
    };
    return all;
}

} // namespace

// An unknown name makes at() throw std::out_of_range.
QImage paint(const QString &name, bool dark, int width, int height) {
    QImage image = canvas::blank(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painters().at(name)(painter, QRectF(0, 0, width, height), dark);
    // Painting has to end before addGrain changes the pixels. The themes get different seeds, so
    // their noise differs.
    painter.end();
    canvas::addGrain(image, 2, quint32(qHash(name)) + dark);
    return image;
}

// Stops at the first failure and leaves the files already written in place. The folder is made by
// canvas::save, not here.
bool writeAll(const QString &folder) {
    const QDir into(folder);
    // A conversation pane of a large window at twice its pixels, and the
    // thumbnail of the wallpaper picker.
    constexpr int width = 1600, height = 1200, smallWidth = 240;
    for (const auto &[name, painter] : painters()) {
        for (const bool dark : {true, false}) {
            const QImage picture = paint(name, dark, width, height);
            const QString stem = into.filePath(name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
            const QImage thumbnail = picture.scaledToWidth(smallWidth, Qt::SmoothTransformation);
            if (!canvas::save(picture, stem + QStringLiteral(".webp"), 82) ||
                !canvas::save(thumbnail, stem + QStringLiteral("_small.webp"), 85))
                return false;
        }
    }
    return true;
}

} // namespace wallpapers
