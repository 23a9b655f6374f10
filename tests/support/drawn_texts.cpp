/*
 * Renders a widget tree into a paint device that draws nothing and notes the texts instead. An
 * event filter on the application remembers which widget is being painted, and the engine reads it
 * through a shared reference when a text arrives. Each record joins that widget with the font,
 * colour, ink rectangle and visible part of the text.
 */
#include "drawn_texts.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

// Notes which widget paints: QWidget::render sends each widget its paint
// event before painting its children.
class PaintingWidget : public QObject {
public:
    QPointer<QWidget> widget;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            widget = static_cast<QWidget *>(watched);
        // False lets the event go on to the widget, which would otherwise not paint.
        return false;
    }
};

class TextEngine : public QPaintEngine {
public:
    TextEngine(const PaintingWidget &painting, QList<DrawnText> &texts)
        : QPaintEngine(QPaintEngine::AllFeatures), _painting(painting), _texts(texts) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // Nothing is tracked here: the pen, transform and clip are read from the painter when a text
    // arrives.
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}

    void drawTextItem(const QPointF &origin, const QTextItem &item) override {
        const QString text = item.text();
        if (text.trimmed().isEmpty())
            return;
        QPainter *p = painter();
        const QTransform toDevice = p->deviceTransform();
        // The tight rectangle is relative to the start of the baseline, so it is moved to the
        // origin before being mapped to the device.
        const QRectF ink = toDevice.mapRect(QFontMetricsF(item.font()).tightBoundingRect(text).translated(origin));
        QPainterPath clip;
        // The system clip is already in device coordinates, while the painter's own clip is
        // logical and must be mapped. A text clipped away entirely is still recorded, with an
        // empty visible rectangle.
        clip.addRegion(systemClip());
        if (p->hasClipping())
            clip = clip.intersected(toDevice.map(p->clipPath()));
        QPainterPath glyphs;
        glyphs.addRect(ink);
        _texts.append(DrawnText{_painting.widget, text, item.font(), p->pen().color(), ink,
                                clip.intersected(glyphs).boundingRect()});
    }

private:
    const PaintingWidget &_painting;
    QList<DrawnText> &_texts;
};

class TextDevice : public QPaintDevice {
public:
    TextDevice(const QWidget &model, const PaintingWidget &painting, QList<DrawnText> &texts)
        : _model(model), _engine(painting, texts) {}

    QPaintEngine *paintEngine() const override { return &_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return _model.width();
        case PdmHeight:
            return _model.height();
        case PdmWidthMM:
            return _model.widthMM();
        case PdmHeightMM:
            return _model.heightMM();
        case PdmNumColors:
            return _model.colorCount();
        case PdmDepth:
            return _model.depth();
        case PdmDpiX:
            return _model.logicalDpiX();
        case PdmDpiY:
            return _model.logicalDpiY();
        case PdmPhysicalDpiX:
            return _model.physicalDpiX();
        case PdmPhysicalDpiY:
            return _model.physicalDpiY();
        case PdmDevicePixelRatio:
            // A ratio of 1 keeps the recorded rectangles in the root widget's logical pixels.
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget &_model;
    // Mutable because paintEngine() is const but must return a pointer that can be changed.
    mutable TextEngine _engine;
};

} // namespace

QList<DrawnText> drawnTexts(QWidget *root) {
    QList<DrawnText> texts;
    PaintingWidget painting;
    TextDevice device(*root, painting, texts);
    // Installed on the application so that it sees the paint events of children too, and only
    // while rendering.
    qApp->installEventFilter(&painting);
    root->render(&device);
    qApp->removeEventFilter(&painting);
    return texts;
}
