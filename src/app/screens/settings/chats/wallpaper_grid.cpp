/*
 * Draws wallpaper tiles and lays them out in rows that fit the width. A tile paints its frame,
 * lets the given painter fill it, then adds border, check mark and label; heightFor() gives the
 * height this drawing needs. The grid works out columns and tile width from its own width, once in
 * heightForWidth() to tell the layout its height and again in resizeEvent() to place the tiles, so
 * the two calculations have to stay the same.
 */
#include "screens/settings/chats/wallpaper_grid.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Width divided by height: a tile 106 wide has a frame 147 high.
constexpr qreal kTileAspect = 0.72;
constexpr qreal kTileRadius = 16;
constexpr int kTileLabelGap = 6;
constexpr int kTileGap = 10;
constexpr int kTileRowGap = 12;

int labelHeight() { return QFontMetrics(Theme::current().font(TextStyle::labelLarge)).height(); }

} // namespace

WallpaperTile::WallpaperTile(const QString &key, const QString &label, bool selected, Painter paintContent,
                             QWidget *parent)
    : QAbstractButton(parent), _paint(std::move(paintContent)) {
    setObjectName(key);
    setText(label);
    setAccessibleName(label);
    // Checkable only to carry the selected state: nextCheckState() is empty, so a click emits
    // clicked() without moving the mark.
    setCheckable(true);
    setChecked(selected);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::current().font(TextStyle::labelLarge));
}

int WallpaperTile::heightFor(int width) { return qRound(width / kTileAspect) + kTileLabelGap + labelHeight(); }

void WallpaperTile::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 because the border's pen is 2 wide and centred on the path; without it the outer
    // half would be cut off.
    const QRectF frame(1, 1, width() - 2, qRound(width() / kTileAspect) - 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, kTileRadius, kTileRadius);
    painter.fillPath(shape, theme.color(ColorRole::surface));
    painter.save();
    painter.setClipPath(shape);
    _paint(painter, frame.toRect());
    // Lifts the clip and undoes the content painter's settings, or the border would lose its outer
    // half.
    painter.restore();
    const QColor primary = theme.color(ColorRole::primary);
    if (isChecked() || hasFocus()) {
        painter.setPen(QPen(isChecked() ? primary : theme.color(ColorRole::outline), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    if (isChecked()) {
        const QRectF disc(frame.right() - 30, frame.bottom() - 30, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawEllipse(disc);
        toolkit::paintIcon(painter, disc.adjusted(3, 3, -3, -3), QStringLiteral("check"), theme.color(ColorRole::onPrimary));
    }
    painter.setFont(font());
    painter.setPen(theme.color(isChecked() ? ColorRole::primary : ColorRole::onSurface));
    // `frame.bottom() + 1` is the rounded frame height, so the label ends exactly at heightFor().
    const QRect label(0, int(frame.bottom()) + 1 + kTileLabelGap, width(), labelHeight());
    painter.drawText(label, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

WallpaperGrid::WallpaperGrid(const QList<WallpaperTile *> &tiles, QWidget *parent) : QWidget(parent), _tiles(tiles) {
    for (WallpaperTile *tile : tiles)
        tile->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WallpaperGrid::columnsFor(int width) { return std::clamp(width / 110, 3, 6); }

// At 480 wide, 456 remain inside the margins: 4 columns, tiles of (456 - 30) / 4 = 106, and 7
// tiles round up to 2 rows.
int WallpaperGrid::heightForWidth(int width) const {
    const int inner = width - 2 * kMargin;
    const int columns = columnsFor(inner);
    const int tile = (inner - kTileGap * (columns - 1)) / columns;
    const int rows = (int(_tiles.size()) + columns - 1) / columns;
    return 2 * kMargin + rows * WallpaperTile::heightFor(tile) + std::max(0, rows - 1) * kTileRowGap;
}

QSize WallpaperGrid::sizeHint() const { return {480, heightForWidth(480)}; }

QSize WallpaperGrid::minimumSizeHint() const { return {200, heightForWidth(200)}; }

void WallpaperGrid::resizeEvent(QResizeEvent *) {
    const int inner = width() - 2 * kMargin;
    const int columns = columnsFor(inner);
    const int tile = (inner - kTileGap * (columns - 1)) / columns;
    const int height = WallpaperTile::heightFor(tile);
    for (int i = 0; i < _tiles.size(); ++i)
        _tiles[i]->setGeometry(kMargin + (i % columns) * (tile + kTileGap), kMargin + (i / columns) * (height + kTileRowGap),
                               tile, height);
}
