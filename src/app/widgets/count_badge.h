#pragma once

#include <QPointer>
#include <QWidget>

// The number shown by a count badge: plain digits below 1000, else "999+".
QString countBadgeText(int count);

class QPainter;

// The number of `count` in a badge pill filling `pill`: in the theme's primary
// colour, the muted variant colour when muted, glossy red in the winter season
// unless muted. Every count badge of the screens is drawn by it.
void paintCountBadge(QPainter &painter, const QRectF &pill, int count, bool muted = false);
// The size of that pill for `count` at `height`: as wide as its text needs, never narrower than high.
QSize countBadgeSize(int count, qreal height);

// A pill with a number of unread or pending items; every size follows from its height.
class CountBadge : public QWidget {
    Q_OBJECT
public:
    CountBadge(int count, bool muted = false, qreal height = 20, QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return _count; }
    // The winter look: glossy red, unless muted.
    bool winter() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _count;
    bool _muted;
    qreal _height;
};

// A child (usually an icon) with a count badge, 18 high, over its top end
// corner; the child alone when the count is 0 or less. It leaves room around
// the child so that the badge overlaps beyond the child's edges.
class CountBadgeOn : public QWidget {
    Q_OBJECT
public:
    CountBadgeOn(int count, QWidget *child, QWidget *parent = nullptr);

    void setCount(int count);
    CountBadge *badge() const { return _badge; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *_child;
    CountBadge *_badge;
};
