#pragma once

#include "seasonal/winter_picture.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPainter;

namespace seasonal {

class SnowFall;

// Widgets stacked over each other, each filling the whole area, the last
// added in front; the area clips them.
class LayerStack : public QWidget {
    Q_OBJECT
public:
    explicit LayerStack(QWidget *parent = nullptr);

    // Puts the layer in front of the others, or at the back.
    void addLayer(QWidget *layer);
    void addLayerAtBack(QWidget *layer);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<QPointer<QWidget>> _layers;
};

// The picture header of a winter bar: the "head" picture under a scrim
// from the side and a fade into the page below.
void paintWinterHeader(QPainter &painter, const QRectF &box, WinterPictureCache &picture);

// The same as a widget filling its area.
class WinterHeader : public QWidget {
    Q_OBJECT
public:
    explicit WinterHeader(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WinterPictureCache _picture;
};

// The winter title bar: 84 high, over a winter header, the title view at
// the start (a label takes the winter section-title style), the actions at
// the end. It takes the views over.
class WinterAppBar : public LayerStack {
    Q_OBJECT
public:
    static constexpr int barHeight = 84;

    WinterAppBar(QWidget *title, const QList<QWidget *> &actions, QWidget *parent = nullptr);
};

// Gives a label the section-title style.
void applySectionTitleStyle(QLabel *label, bool winter);

// A label that, while on, sits on a rounded pill of the page colour.
class WinterChip : public QWidget {
    Q_OBJECT
public:
    WinterChip(bool on, QWidget *label, QWidget *parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return _on; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _on = false;
};

// The snowy landscape: "wide" or "phone" by the area's shape, covering a box
// the width of the area from its top, so it keeps its size when the
// on-screen keyboard takes the bottom (none on the desktop).
class WinterLandscape : public QWidget {
    Q_OBJECT
public:
    explicit WinterLandscape(QWidget *parent = nullptr);

    QString pictureName() const;
    QString source() const { return _picture.source(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WinterPictureCache _picture;
};

// The blurred winter picture behind a call, veiled, with quiet snow.
class WinterBlur : public LayerStack {
    Q_OBJECT
public:
    explicit WinterBlur(QWidget *parent = nullptr);

    // Lays a winter blur behind everything on the page, filling it, while
    // the winter look is on.
    static void behindInSeason(QWidget *page);
};

// A small rounded window on the winter scene: the tree picture with quiet snow.
class WinterVignette : public LayerStack {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 28;

    explicit WinterVignette(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WinterPictureCache _picture;
};

// Content over the winter landscape and quiet snow while on, over nothing
// otherwise. The content (control key "winter-child" unless it has one)
// stays the same widget when the look changes, with all its state.
class WinterBackdrop : public LayerStack {
    Q_OBJECT
public:
    WinterBackdrop(bool on, QWidget *child, QWidget *parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return _landscape != nullptr; }
    QWidget *child() const { return _child; }

private:
    QWidget *_child;
    QPointer<WinterLandscape> _landscape;
    QPointer<SnowFall> _snow;
};

} // namespace seasonal
