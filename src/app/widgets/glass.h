#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QObject>
#include <QWidget>

class QPainter;
class QPainterPath;

// The two kinds of glass: the light glass of bars and round buttons (a light
// blur behind, a clearer fill) and the dense glass of panes (a strong blur
// behind, a denser fill).
enum class Glass { light, dense };

// What lies behind a glass widget, blurred: its parent and the siblings
// beneath it, over the widget's rectangle and a margin around it, drawn at a
// fraction of the size and blurred once. The copy is kept until the backdrop
// is repainted under the widget; a repaint that leaves the downscaled pixels
// as they were costs a comparison, not a blur. The glass widget draws it with
// `paint` from its paint event.
class GlassBackdrop : public QObject {
    Q_OBJECT
public:
    GlassBackdrop(QWidget *glass, Glass kind);

    // Paints the blurred backdrop into the shape (in the glass widget's coordinates).
    void paint(QPainter &painter, const QPainterPath &shape);
    // How many times the backdrop was blurred.
    int blurs() const { return _blurs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    // Whether a widget lies beneath the glass in its parent (or is the parent).
    bool beneath(const QWidget *widget) const;
    void refresh();

    QWidget *_glass;
    Glass _kind;
    bool _stale = true;
    QRect _area;      // in the parent's coordinates
    QImage _sample;   // the downscaled backdrop
    QImage _blurred;
    int _blurs = 0;
};

// Paints the translucent fill and the thin light rim of glass into a shape
// (with a dark hairline in the light theme), and a soft shadow around it.
void paintGlass(QPainter &painter, const QPainterPath &shape, Glass kind);

// A rounded glass panel around a child: the backdrop shows through blurred.
class GlassPane : public QWidget {
    Q_OBJECT
public:
    GlassPane(qreal radius, QWidget *child, QWidget *parent = nullptr, Glass kind = Glass::dense);

    const GlassBackdrop &backdrop() const { return *_backdrop; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _radius;
    Glass _kind;
    GlassBackdrop *_backdrop;
};

// A round glass button (the assistant button of the list) around a child.
class GlassCircle : public QAbstractButton {
    Q_OBJECT
public:
    GlassCircle(int size, QWidget *child, const QString &tooltip, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {_size, _size}; }

    const GlassBackdrop &backdrop() const { return *_backdrop; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int _size;
    QWidget *_child;
    GlassBackdrop *_backdrop;
};

// Blurs an image in place with three box passes, close to a Gaussian blur of
// the given standard deviation in pixels.
void blurImage(QImage &image, qreal sigma);
