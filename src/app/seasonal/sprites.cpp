/*
 * Draws batches of soft round discs from two small sprites, scaled and tinted. Discs are collected
 * by add() into parallel lists; draw() and coverage() then read them without changing them, so one
 * list can serve both. Drawing groups neighbours of equal colour and takes their shared tint from
 * a cache of coloured atlases, while each disc's alpha travels with its own fragment.
 */
#include "seasonal/sprites.h"

#include <QHash>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>

namespace seasonal {

namespace {

constexpr double spriteRadius = 32.0;

void paintDisc(QPainter &painter, QPointF centre, std::initializer_list<std::pair<double, QRgb>> stops) {
    QRadialGradient gradient(centre, spriteRadius);
    for (const auto &[at, argb] : stops)
        gradient.setColorAt(at, QColor::fromRgba(argb));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, spriteRadius, spriteRadius);
}

QImage makeAtlas() {
    QImage atlas(128, 64, QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::transparent);
    QPainter painter(&atlas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centres 32 and 96 place the discs in the two tiles that spriteSource() cuts out; the
    // alpha falls to 0 at the rim, so neither disc has a hard edge.
    paintDisc(painter, {32, 32}, {{0.0, 0xFFFFFFFF}, {0.3, 0xD0FFFFFF}, {0.62, 0x40FFFFFF}, {1.0, 0x00FFFFFF}});
    paintDisc(painter, {96, 32}, {{0.0, 0xA0FFFFFF}, {0.6, 0x80FFFFFF}, {0.85, 0x38FFFFFF}, {1.0, 0x00FFFFFF}});
    return atlas;
}

// The atlas in one opaque colour (the sprites' alpha kept), kept per colour
// so that a batch of one colour is a single fragment draw.
const QPixmap &tintedAtlas(QRgb rgb) {
    // Callers get a reference into this cache, so it must be used before the next call, which may
    // insert or clear.
    static QHash<QRgb, QPixmap> tinted;
    const auto found = tinted.constFind(rgb);
    if (found != tinted.constEnd())
        return *found;
    // Without a bound, ever new colours would fill memory; at 256 the whole cache is dropped and
    // rebuilt on demand.
    if (tinted.size() >= 256)
        tinted.clear();
    QImage image(spriteAtlas().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgb(rgb));
    QPainter painter(&image);
    // DestinationIn keeps the filled colour and multiplies its alpha by the sprite's.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, spriteAtlas());
    painter.end();
    return *tinted.insert(rgb, QPixmap::fromImage(image));
}

} // namespace

const QImage &spriteAtlas() {
    static const QImage atlas = makeAtlas();
    return atlas;
}

QRectF spriteSource(Sprite sprite) {
    return sprite == Sprite::discA ? QRectF(0, 0, 64, 64) : QRectF(64, 0, 64, 64);
}

void Discs::add(double x, double y, double radius, QColor color, Sprite sprite) {
    // Stores scale and top-left corner: a disc at (50, 40) with radius 16 gets scale 0.5 and
    // corner (34, 24).
    _transforms.push_back({static_cast<float>(radius / spriteRadius), 0.0f, static_cast<float>(x - radius),
                           static_cast<float>(y - radius)});
    _sprites.push_back(sprite);
    _colors.push_back(color);
}

QRegion Discs::coverage(const QRect &area) const {
    // The discs' squares mark the cells of a grid; each row of cells then
    // goes into the region as runs from left to right, which a region
    // appends without merging.
    constexpr int cell = 8;
    const int columns = (area.width() + cell - 1) / cell;
    const int rows = (area.height() + cell - 1) / cell;
    if (columns <= 0 || rows <= 0)
        return {};
    std::vector<bool> marked(static_cast<std::size_t>(columns) * rows, false);
    for (const Transform &t : _transforms) {
        const double side = 2 * spriteRadius * t[0];
        // A pixel more on each side for the smooth scaling's reach.
        const QRect square = QRectF(t[2] - area.left(), t[3] - area.top(), side, side).toAlignedRect().adjusted(-1, -1, 1, 1);
        // Integer division rounds towards 0, so a square ending at -5 would otherwise give column
        // 0 and mark a cell it does not touch. Squares past the right or bottom end give empty
        // loops.
        if (square.right() < 0 || square.bottom() < 0)
            continue;
        const int left = std::max(0, square.left() / cell);
        const int right = std::min(columns - 1, square.right() / cell);
        const int top = std::max(0, square.top() / cell);
        const int bottom = std::min(rows - 1, square.bottom() / cell);
        for (int row = top; row <= bottom; ++row)
            for (int column = left; column <= right; ++column)
                marked[static_cast<std::size_t>(row) * columns + column] = true;
    }
    QRegion region;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns;) {
            if (!marked[static_cast<std::size_t>(row) * columns + column]) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < columns && marked[static_cast<std::size_t>(row) * columns + column])
                ++column;
            region += QRect(area.left() + start * cell, area.top() + row * cell, (column - start) * cell, cell);
        }
    }
    return region & area;
}

void Discs::draw(QPainter &painter, QPainter::CompositionMode mode) const {
    if (_transforms.empty())
        return;
    painter.save();
    painter.setCompositionMode(mode);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Consecutive discs of one colour go out as one fragment batch; the
    // order of the discs is kept, so overlaps blend as added.
    std::vector<QPainter::PixmapFragment> run;
    run.reserve(_transforms.size());
    QRgb runColor = 0;
    const auto flush = [&] {
        if (!run.empty())
            painter.drawPixmapFragments(run.data(), static_cast<int>(run.size()), tintedAtlas(runColor));
        run.clear();
    };
    for (std::size_t i = 0; i < _transforms.size(); ++i) {
        // Alpha is left out of the comparison, so discs that differ just in alpha share a batch.
        const QRgb rgb = _colors[i].rgb() | 0xFF000000u;
        // flush() tints with runColor, so it must run before the new colour is stored.
        if (rgb != runColor)
            flush();
        runColor = rgb;
        const Transform &t = _transforms[i];
        const double half = spriteRadius * t[0];
        const QRectF source = spriteSource(_sprites[i]);
        // A fragment is placed by its centre, hence the half side added to the corner: 34 + 16 =
        // 50.
        run.push_back(QPainter::PixmapFragment::create(QPointF(t[2] + half, t[3] + half), source, t[0], t[0], 0.0,
                                                        _colors[i].alphaF()));
    }
    // The last run has no colour change after it to send it out.
    flush();
    painter.restore();
}

} // namespace seasonal
