#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace seasonal {

// The outline of a cap of snow over the top edge of a view that wide, in the
// view's coordinates (the edge at y 0); empty when the cap would be narrower
// than 24. It depends only on its arguments.
QPainterPath snowCapOutline(double width, int seed, double depth, double sideInset);
// The number of points along each line of the cap's outline (0 when it has none).
int snowCapPoints(double width, double sideInset);
// How far a cap of that depth reaches beyond its view's top edge, up for the
// ridge and down for the drips and the shadow.
int snowCapReach(double depth);
// Paints the cap, its blurred shadow first, with the view's top-left at the origin.
void paintSnowCap(QPainter &painter, double width, int seed, double depth, double sideInset, bool dark);

// A cap painted once into a picture for a width, theme and pixel ratio, and
// again only when one of them changes: its blurred shadow is far too costly
// to make on every paint, and the cap is repainted whenever anything behind
// it moves. The view's top edge lies "above" pixels down the picture.
class SnowCapPicture {
public:
    SnowCapPicture(int seed, double depth, double sideInset, int above);

    const QPixmap &at(int width, bool dark, qreal ratio);
    int above() const { return _above; }

private:
    int _seed;
    double _depth;
    double _sideInset;
    int _above;
    QPixmap _picture;
    int _width = -1;
    bool _dark = false;
    qreal _ratio = 0;
};

// A still cap of snow laid over the top edge of a view while it is on. It is
// a sibling drawn in front of the view, following its place and size, so the
// ridge can rise above the view's edge; it lets every pointer event through.
class SnowCap : public QWidget {
    Q_OBJECT
public:
    SnowCap(QWidget *capped, int seed, double depth, double sideInset);

    void setOn(bool on);
    bool isOn() const { return _on; }
    // How far the cap's area reaches beyond the view: above it, and below for the shadow.
    QMargins reach() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _follow();

    QPointer<QWidget> _capped;
    double _depth;
    SnowCapPicture _picture;
    bool _on = false;
};

} // namespace seasonal
