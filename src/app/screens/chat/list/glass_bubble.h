#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRectF>

namespace toolkit {
class ColorScheme;
}
class QPainter;

// The outline and rim of a message bubble: a rounded rectangle with, when the
// bubble opens a run, a small tail pointing out on the sender's side.
struct GlassBubbleShape {
    bool tail = false;
    bool mine = false;
    bool dark = false;
    QColor rimColor;

    // The outline of a bubble over `rect`; the tail lies outside it, 10 px beside it.
    QPainterPath outerPath(const QRectF &rect) const;
    // Strokes the rim along `outline`, the outerPath of `rect` (which the bubble keeps).
    void paintRim(QPainter &painter, const QRectF &rect, const QPainterPath &outline) const;

    bool operator==(const GlassBubbleShape &) const = default;
};

// `from` moved towards `to` by `amount` (0 to 1), opaque.
QColor blendColor(const QColor &from, const QColor &to, qreal amount);

// The vertical fill of a bubble in this colour scheme.
QLinearGradient glassBubbleFill(const toolkit::ColorScheme &scheme, bool mine, const QRectF &rect);

// What lies behind a list of bubbles, blurred once: a downscaled copy of the
// backdrop blurred with a Gaussian of sigma 9, which every bubble samples
// inside its outline instead of blurring on its own.
class BubbleBackdrop {
public:
    // Takes a new backdrop (in the list's coordinates); an image without
    // visible detail (one colour) keeps no blur, since blurring it changes nothing.
    void setBackdrop(const QImage &backdrop, qreal devicePixelRatio);
    void clear() { _blurred = {}; }
    // Paints the blurred backdrop inside `outline` (list coordinates).
    void paint(QPainter &painter, const QPainterPath &outline) const;

    static constexpr int scale = 4;

private:
    QImage _blurred;  // at 1/scale of the list's logical size
};
