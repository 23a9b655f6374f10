#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRegion>

#include <array>
#include <vector>

namespace seasonal {

// The two soft white discs every decoration draws its lights with.
enum class Sprite { discA, discB };

// The 128 by 64 atlas of both discs (radius 32 each), made once per process.
const QImage &spriteAtlas();
// Where a sprite lies in the atlas.
QRectF spriteSource(Sprite sprite);

// One paint pass's discs, drawn together from the atlas. Each disc takes its
// colour from the colour it was added with: the white sprite's alpha is
// scaled by the colour's alpha.
class Discs {
public:
    // Scaled cosine, scaled sine, translation x, translation y.
    using Transform = std::array<float, 4>;

    void add(double x, double y, double radius, QColor color, Sprite sprite = Sprite::discA);
    // Draws every disc with the blend mode; an empty batch draws nothing.
    void draw(QPainter &painter, QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver) const;

    // Where the discs lie within an area, rounded out to a grid of 8 pixels:
    // what a frame of them needs repainted.
    QRegion coverage(const QRect &area) const;

    std::size_t size() const { return _transforms.size(); }
    const std::vector<Transform> &transforms() const { return _transforms; }
    const std::vector<Sprite> &sprites() const { return _sprites; }
    const std::vector<QColor> &colors() const { return _colors; }

private:
    std::vector<Transform> _transforms;
    std::vector<Sprite> _sprites;
    std::vector<QColor> _colors;
};

} // namespace seasonal
