/*
 * Paints the brand's icon, faces and artwork in code and saves them as image files. The helpers in
 * the unnamed namespace draw into a box given by the caller; the bubble, its dots and the icon's
 * square are laid out on a grid of 256 units and scaled to that box. The public functions build a
 * picture in layers, from the background and its lights up to the bubble or shield, so the order
 * of their calls decides what covers what. writeAll runs them at fixed sizes and hands the results
 * to canvas::save.
 */
#include "brand.h"

#include "canvas.h"
#include "winter_motifs.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace brand {

namespace {

const QColor blue(0x4f, 0x6b, 0xf5);
const QColor violet(0x7a, 0x3f, 0xd6);
const QColor ink(0x17, 0x23, 0x3b);

// The gradient is fixed to the box's own coordinates, not to the shape filled with it, so a shape
// smaller than the box shows just its part of the blend.
QLinearGradient brandGradient(const QRectF &box, const QColor &from = blue, const QColor &to = violet) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

// The white speech bubble, its tail at the lower left, inside a box of
// 256 units (the icon's own coordinates) scaled to the given one.
QPainterPath bubble(const QRectF &box) {
    // The tail's two upper corners lie inside the body, which ends at y = 174, and its tip hangs
    // 32 units below at y = 206. Uniting the two gives a single outline; a mere addPath would
    // leave a hole in the overlap under the path's default odd-even fill.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(48, 58, 160, 116), 40, 40);
    QPainterPath tail;
    tail.moveTo(72, 160);
    tail.lineTo(58, 206);
    tail.lineTo(112, 170);
    tail.closeSubpath();
    // Qt applies the transform added last to the points first, so this scales and then moves. In a
    // box at left 50 and 128 wide, x = 48 becomes 50 + 48 * 0.5 = 74.
    QTransform toBox;
    toBox.translate(box.left(), box.top());
    toBox.scale(box.width() / 256, box.height() / 256);
    return toBox.map(shape.united(tail));
}

// The bubble with a soft shadow under it.
void paintBubble(QPainter &painter, const QRectF &box) {
    // The shadow is the same outline moved down by 2.5 % of the box's height, 6.4 pixels at 256,
    // and has to be painted before the white shape that covers most of it.
    const QPainterPath shape = bubble(box);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x12, 0x10, 0x40, 46));
    painter.drawPath(shape.translated(0, box.height() * 0.025));
    painter.setBrush(Qt::white);
    painter.drawPath(shape);
    painter.restore();
}

// The three dots of a message being written, in the bubble of that box.
void paintDots(QPainter &painter, const QRectF &box, const QColor &color) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // One unit from the width serves both axes, so the box must be square for the dots to sit
    // right in the bubble, which scales each axis by itself. The centres are at x = 92, 128 and
    // 164 and y = 116, the middle of the bubble's body.
    const qreal unit = box.width() / 256;
    for (int dot = 0; dot < 3; ++dot)
        painter.drawEllipse(QPointF(box.left() + (92 + dot * 36) * unit, box.top() + 116 * unit), 13 * unit, 13 * unit);
    painter.restore();
}

// The application mark: the rounded square with the bubble, in that box.
void paintMark(QPainter &painter, const QRectF &box) {
    painter.save();
    painter.setPen(Qt::NoPen);
    const qreal unit = box.width() / 256;
    painter.setBrush(QColor(0x10, 0x0c, 0x3a, 60));
    // The shadow square sits 6 units lower than the real one and ends at 14 + 240 = 254, still
    // inside the 256-unit box, so it is not cut off when the box fills an image.
    painter.drawRoundedRect(QRectF(box.left() + 8 * unit, box.top() + 14 * unit, 240 * unit, 240 * unit), 56 * unit,
                            56 * unit);
    painter.setBrush(brandGradient(box));
    const QRectF square(box.left() + 8 * unit, box.top() + 8 * unit, 240 * unit, 240 * unit);
    painter.drawRoundedRect(square, 56 * unit, 56 * unit);
    // A gentle sheen on the upper half.
    QLinearGradient sheen(square.topLeft(), square.bottomLeft());
    // The white runs out at half the height and stays fully transparent below, so the whole square
    // can be filled again and the sheen keeps its rounded corners without a clip.
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    painter.setBrush(sheen);
    painter.drawRoundedRect(square, 56 * unit, 56 * unit);
    painter.restore();
    paintBubble(painter, box);
    paintDots(painter, box, QColor(0x5b, 0x55, 0xe8));
}

// A face: a gradient disc area with two soft lights and the bubble.
QImage face(int size, const QColor &from, const QColor &to) {
    // Fills the square right into its corners and draws no symbol; the callers open their own
    // painter on the result and add the bubble or the shield.
    QImage image = canvas::blank(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    painter.fillRect(box, brandGradient(box, from, to));
    canvas::glow(painter, QPointF(size * 0.2, size * 0.1), size * 0.7, QColor(255, 255, 255, 60));
    // The second light is really a shade: a darker tone of the end colour, centred near the lower
    // right corner, where the image edge cuts it.
    canvas::glow(painter, QPointF(size * 0.95, size * 1.0), size * 0.6, canvas::alpha(to.darker(140), 0.5));
    return image;
}

// A four-pointed sparkle centred there.
QPainterPath sparkle(QPointF centre, qreal radius) {
    QPainterPath star;
    // The control points lie this far from the centre on both axes and pull the sides inwards. At
    // half the radius they would be on the straight line between two tips and give a plain
    // diamond; smaller values make the points thinner.
    const qreal waist = radius * 0.22;
    star.moveTo(centre.x(), centre.y() - radius);
    star.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
    star.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
    star.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
    star.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
    return star;
}

// A square of that share of the size, centred across and 3 % below the middle. For size 256 and
// share 0.66 the side is 168.96, the left edge 43.52 and the top 43.52 + 7.68 = 51.2.
QRectF centredMark(int size, qreal share) {
    const qreal side = size * share;
    return QRectF((size - side) / 2, (size - side) / 2 + size * 0.03, side, side);
}

void paintWordmark(QPainter &painter, const QRectF &box, const QColor &color) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The text size follows from the height alone, so the box must be wide enough for the word. In
    // the 460-pixel-high artwork the box is 82.8 high and the font 64 pixels.
    font.setPixelSize(int(box.height() * 0.78));
    font.setLetterSpacing(QFont::PercentageSpacing, 96);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmora"));
    painter.restore();
}

// Soft arcs that circle the mark, like ripples of a message going out.
void paintRipples(QPainter &painter, QPointF centre, qreal radius, const QColor &color) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 4; ++ring) {
        // Rings fade as they widen: opacity 0.16, 0.13, 0.10 and 0.07 at 1, 1.42, 1.84 and 2.26
        // times the radius. The line width stays the same, and the colour's own alpha is replaced.
        painter.setPen(QPen(canvas::alpha(color, 0.16 - ring * 0.03), radius * 0.012));
        const qreal r = radius * (1 + ring * 0.42);
        painter.drawEllipse(centre, r, r);
    }
    painter.restore();
}

} // namespace

QImage icon(int size) {
    QImage image = canvas::blank(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Small sizes keep their crisp edge: no shadow under the square.
    painter.setPen(Qt::NoPen);
    painter.setBrush(brandGradient(QRectF(0, 0, size, size)));
    // The divisor must be a floating-point number, as 64 / 256 in integers would be 0. At size 64
    // a unit is 0.25, so the square runs from 2 to 62.
    const qreal unit = size / 256.0;
    painter.drawRoundedRect(QRectF(8 * unit, 8 * unit, 240 * unit, 240 * unit), 56 * unit, 56 * unit);
    painter.setBrush(Qt::white);
    painter.drawPath(bubble(QRectF(0, 0, size, size)));
    paintDots(painter, QRectF(0, 0, size, size), QColor(0x5b, 0x55, 0xe8));
    return image;
}

QImage appFace(int size, bool season) {
    QImage image = face(size, blue, violet);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark = centredMark(size, 0.66);
    paintBubble(painter, mark);
    paintDots(painter, mark, QColor(0x5b, 0x55, 0xe8));
    if (season) {
        // Snow and cap come last and lie over the bubble. The cap is placed by the image size, not
        // by the mark, so a change to the 0.66 above means moving it by hand.
        winter::snowfall(painter, QRectF(0, 0, size, size), 40, 7, size / 256.0);
        winter::cap(painter, QPointF(size * 0.60, size * 0.335), size * 0.34, 14);
    }
    return image;
}

QImage assistantFace(int size) {
    QImage image = face(size, QColor(0x12, 0xa5, 0x9c), QColor(0x3a, 0x62, 0xe0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark = centredMark(size, 0.66);
    paintBubble(painter, mark);
    const qreal unit = mark.width() / 256;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x8f, 0xb8));
    // Both sparkles use the bubble's units and stay within its body: the large one spans x 84 to
    // 164, the small one 154 to 186.
    painter.drawPath(sparkle(QPointF(mark.left() + 124 * unit, mark.top() + 116 * unit), 40 * unit));
    painter.drawPath(sparkle(QPointF(mark.left() + 170 * unit, mark.top() + 90 * unit), 16 * unit));
    return image;
}

QImage systemFace(int size) {
    QImage image = face(size, QColor(0x50, 0x60, 0x7c), QColor(0x27, 0x30, 0x45));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A shield with a check mark: messages of the system itself.
    const qreal s = size;
    QPainterPath shield;
    // The outline is symmetric about x = 0.5: each point on the right has a partner at 1 - x on
    // the left, such as 0.76 and 0.24. Change both sides together.
    shield.moveTo(s * 0.5, s * 0.2);
    shield.cubicTo(s * 0.6, s * 0.27, s * 0.7, s * 0.29, s * 0.76, s * 0.29);
    shield.cubicTo(s * 0.77, s * 0.55, s * 0.68, s * 0.72, s * 0.5, s * 0.81);
    shield.cubicTo(s * 0.32, s * 0.72, s * 0.23, s * 0.55, s * 0.24, s * 0.29);
    shield.cubicTo(s * 0.3, s * 0.29, s * 0.4, s * 0.27, s * 0.5, s * 0.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawPath(shield.translated(0, s * 0.02));
    painter.setBrush(Qt::white);
    painter.drawPath(shield);
    QPainterPath check;
    check.moveTo(s * 0.39, s * 0.5);
    check.lineTo(s * 0.47, s * 0.58);
    check.lineTo(s * 0.62, s * 0.42);
    painter.setPen(QPen(QColor(0x3b, 0x4a, 0x66), s * 0.05, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The check mark is an open line; with a brush still set, the area between its ends would be
    // filled as well.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
    return image;
}

QImage full(int width, bool dark, bool season) {
    // The views show it at a width-to-height ratio of 424:230.
    const int height = int(std::lround(width * 230.0 / 424.0));
    QImage image = canvas::blank(width, height);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, width, height);
    QLinearGradient sky(box.topLeft(), box.bottomRight());
    sky.setColorAt(0, dark ? QColor(0x0e, 0x14, 0x3a) : QColor(0xf4, 0xf1, 0xff));
    sky.setColorAt(1, dark ? QColor(0x24, 0x0f, 0x45) : QColor(0xe3, 0xea, 0xff));
    painter.fillRect(box, sky);
    canvas::glow(painter, QPointF(width * 0.22, height * 0.35), height * 0.95, canvas::alpha(blue, dark ? 0.55 : 0.35));
    canvas::glow(painter, QPointF(width * 0.85, height * 0.8), height * 0.9, canvas::alpha(violet, dark ? 0.5 : 0.3));
    canvas::glow(painter, QPointF(width * 0.7, height * 0.05), height * 0.6,
                 dark ? QColor(0x29, 0xb6, 0xd8, 70) : QColor(0x8e, 0xd8, 0xf0, 90));
    const qreal markSide = height * 0.46;
    // The snowy version lifts the mark by 3 % of the height, and the ripples, cap and wordmark
    // follow because they are placed from this centre or from the mark's box.
    const QPointF markCentre(width * 0.27, height * (season ? 0.47 : 0.5));
    paintRipples(painter, markCentre, markSide * 0.75, dark ? Qt::white : violet);
    if (season) {
        // Snowy ground under the mark and a small forest on the right.
        QPainterPath ground;
        ground.moveTo(0, height * 0.86);
        ground.cubicTo(width * 0.3, height * 0.78, width * 0.6, height * 0.92, width, height * 0.82);
        ground.lineTo(width, height);
        ground.lineTo(0, height);
        ground.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(0xdf, 0xe7, 0xff) : Qt::white);
        painter.drawPath(ground);
        const QColor needles = dark ? QColor(0x1c, 0x4a, 0x4a) : QColor(0x2e, 0x6b, 0x5a);
        // Both trees end at 0.86 of the height (0.38 + 0.48 and 0.52 + 0.34), so they share one
        // base line; keep the sums equal when resizing.
        winter::firTree(painter, QRectF(width * 0.80, height * 0.38, height * 0.34, height * 0.48), needles, Qt::white);
        winter::firTree(painter, QRectF(width * 0.89, height * 0.52, height * 0.24, height * 0.34), needles, Qt::white);
        winter::snowfall(painter, box, 90, 11, width / 848.0);
    }
    const QRectF mark(markCentre.x() - markSide / 2, markCentre.y() - markSide / 2, markSide, markSide);
    paintMark(painter, mark);
    if (season)
        winter::cap(painter, QPointF(mark.left() + markSide * 0.72, mark.top() + markSide * 0.16), markSide * 0.42, 16);
    paintWordmark(painter, QRectF(width * 0.45, markCentre.y() - height * 0.09, width * 0.52, height * 0.18),
                  dark ? Qt::white : ink);
    // The grain is written straight into the pixels, so painting has to be finished first. Its
    // fixed seed gives the same pattern on each run.
    painter.end();
    canvas::addGrain(image, 2, 3);
    return image;
}

QImage tile(int size, bool season) {
    QImage image = canvas::blank(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size, size);
    QLinearGradient sky(box.topLeft(), box.bottomRight());
    sky.setColorAt(0, QColor(0x5a, 0x74, 0xf7));
    sky.setColorAt(1, QColor(0x6c, 0x3a, 0xcc));
    painter.fillRect(box, sky);
    canvas::glow(painter, QPointF(size * 0.15, size * 0.1), size * 0.8, QColor(0x8f, 0xe3, 0xff, 90));
    canvas::glow(painter, QPointF(size * 0.95, size * 0.95), size * 0.7, QColor(0xd0, 0x5c, 0xe8, 90));
    paintRipples(painter, QPointF(size * 0.5, size * 0.5), size * 0.3, Qt::white);
    if (season) {
        QPainterPath ground;
        ground.moveTo(0, size * 0.84);
        ground.cubicTo(size * 0.35, size * 0.76, size * 0.65, size * 0.9, size, size * 0.8);
        ground.lineTo(size, size);
        ground.lineTo(0, size);
        ground.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf2, 0xf5, 0xff));
        painter.drawPath(ground);
        // Unlike in appFace, the snow is painted before the bubble, which therefore stays in front
        // of it.
        winter::snowfall(painter, box, 70, 5, size / 512.0);
    }
    const QRectF mark = centredMark(size, 0.56);
    paintBubble(painter, mark);
    paintDots(painter, mark, QColor(0x5b, 0x55, 0xe8));
    if (season)
        winter::cap(painter, QPointF(mark.left() + mark.width() * 0.62, mark.top() + mark.height() * 0.27),
                    mark.width() * 0.36, 14);
    return image;
}

bool writeAll(const QString &folder) {
    const QDir into(folder);
    auto save = [&](const QImage &image, const char *name, int quality = 90) {
        return canvas::save(image, into.filePath(QString::fromLatin1(name)), quality);
    };
    constexpr int faceSize = 256;
    constexpr int artWidth = 848;  // twice the width of the signed-out cards
    constexpr int tileSize = 512;
    // The chain stops at the first failure: later pictures are not even painted, and files already
    // written stay. The extension in each name picks the format and whether transparency is kept.
    return save(appFace(faceSize, false), "velmora-avatar.jpg") && save(appFace(faceSize, true), "velmora-avatar-noel.jpg") &&
           save(assistantFace(faceSize), "velmora-assistant.jpg") && save(systemFace(faceSize), "velmora-systeme.jpg") &&
           save(full(artWidth, true, false), "velmora-full.webp") &&
           save(full(artWidth, false, false), "velmora-full-clair.webp") &&
           save(full(artWidth, true, true), "velmora-full-noel.webp") &&
           save(full(artWidth, false, true), "velmora-full-clair-noel.webp") && save(tile(tileSize, false), "velmora-tile.png") &&
           save(tile(tileSize, true), "velmora-tile-noel.png") && save(icon(64), "tray.ico");
}

} // namespace brand
