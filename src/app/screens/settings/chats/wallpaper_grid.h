#pragma once

#include <QAbstractButton>
#include <QByteArray>
#include <QList>
#include <QWidget>

#include <functional>

// One wallpaper tile: a frame of aspect 0.72 rounded by 16 (a primary border
// and a check mark when selected) over the label on one line. What the frame
// shows comes from `paintContent`. One accessible button with the label as
// its name and the selected state.
class WallpaperTile : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const QRect &)>;
    WallpaperTile(const QString &key, const QString &label, bool selected, Painter paintContent,
                  QWidget *parent = nullptr);

    bool selected() const { return isChecked(); }
    // The tile's height at a width.
    static int heightFor(int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    Painter _paint;
};

// Tiles in a grid: as many columns as 110-wide steps fit, from 3 to 6; tiles
// 10 apart in a row and rows 12 apart, inside a margin of 12.
class WallpaperGrid : public QWidget {
    Q_OBJECT
public:
    explicit WallpaperGrid(const QList<WallpaperTile *> &tiles, QWidget *parent = nullptr);

    static int columnsFor(int width);
    int columns() const { return columnsFor(width() - 2 * kMargin); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kMargin = 12;
    QList<WallpaperTile *> _tiles;
};
