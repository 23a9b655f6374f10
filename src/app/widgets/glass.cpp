/*
 * Draws translucent glass over a blurred copy of what lies behind it. A backdrop object owned by
 * each glass widget filters the events of the parent's widget tree and marks its copy stale when
 * something beneath changes. The next paint event of the glass refreshes a stale copy: the parent
 * and the lower siblings are rendered into an image, shrunk, compared with the previous one and
 * blurred if the pixels differ. The blur is drawn clipped to the shape, then the fill, rim and
 * shadow go on top. A counter shared by the backdrops keeps this rendering from marking them stale
 * through its own paint events.
 */
#include "widgets/glass.h"

#include "toolkit/focus_ring.h"
#include "toolkit/theme.h"

#include <QChildEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

// The blur behind each kind: its standard deviation, the fraction the
// backdrop is drawn at before blurring, and the margin of backdrop around the
// glass that bleeds into its edges.
struct BlurSpec {
    qreal sigma;
    int downscale;
    int margin;
};

// Sigma and margin are in full-size pixels, so the blur runs at sigma / downscale: 18 / 6 = 3 for
// the dense kind, 3.5 / 2 = 1.75 for the light one.
BlurSpec blurSpec(Glass kind) { return kind == Glass::light ? BlurSpec{3.5, 2, 8} : BlurSpec{18, 6, 36}; }

// Paint events sent while a backdrop is drawn for a blur are not changes of it.
int drawingBackdrop = 0;

QColor glassAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// One box pass along rows (horizontal) or columns, edges clamped.
void boxPass(const QImage &from, QImage &to, int radius, bool horizontal) {
    const int lines = horizontal ? from.height() : from.width();
    const int length = horizontal ? from.width() : from.height();
    const int window = 2 * radius + 1;
    const auto at = [&](const QImage &image, int line, int i) -> QRgb {
        i = std::clamp(i, 0, length - 1);
        return horizontal ? reinterpret_cast<const QRgb *>(image.constScanLine(line))[i]
                          : reinterpret_cast<const QRgb *>(image.constScanLine(i))[line];
    };
    for (int line = 0; line < lines; ++line) {
        int a = 0, r = 0, g = 0, b = 0;
        const auto add = [&](QRgb pixel, int sign) {
            a += sign * qAlpha(pixel);
            r += sign * qRed(pixel);
            g += sign * qGreen(pixel);
            b += sign * qBlue(pixel);
        };
        // The sum starts as the window centred on -1; each step then adds the pixel entering on
        // the right and drops the one leaving on the left, so the cost does not grow with the
        // radius. With radius 3 it starts with indices -4 to 2, and i = 0 adds 3 and drops -4.
        for (int i = -radius - 1; i < radius; ++i)
            add(at(from, line, i), 1);
        for (int i = 0; i < length; ++i) {
            add(at(from, line, i + radius), 1);
            add(at(from, line, i - radius - 1), -1);
            // Dividing the four sums by the same window keeps each colour at or below alpha, as
            // the premultiplied format requires.
            const QRgb pixel = qRgba(r / window, g / window, b / window, a / window);
            if (horizontal)
                reinterpret_cast<QRgb *>(to.scanLine(line))[i] = pixel;
            else
                reinterpret_cast<QRgb *>(to.scanLine(i))[line] = pixel;
        }
    }
}

}  // namespace

void blurImage(QImage &image, qreal sigma) {
    if (image.isNull() || sigma <= 0)
        return;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this width come close to the Gaussian.
    const qreal width = std::sqrt(4 * sigma * sigma + 1);
    // Sigma 3 gives a width of 6.08 and radius 3, a window of 7; sigma 1.75 gives 3.64 and radius
    // 1, a window of 3.
    const int radius = std::max(1, int(std::lround((width - 1) / 2)));
    // A pass reads neighbours of the pixel it writes, so it cannot work in place: rows go into the
    // second image, columns come back.
    QImage other(image.size(), image.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(image, other, radius, true);
        boxPass(other, image, radius, false);
    }
}

GlassBackdrop::GlassBackdrop(QWidget *glass, Glass kind) : QObject(glass), _glass(glass), _kind(kind) {
    glass->installEventFilter(this);
    if (QWidget *parent = glass->parentWidget())
        watch(parent);
}

void GlassBackdrop::watch(QWidget *widget) {
    if (widget == _glass)
        return;
    // Installing the filter again on a watched widget just moves it to the front, so a widget
    // reached twice still reports an event once.
    widget->installEventFilter(this);
    for (QObject *child : widget->children())
        if (child->isWidgetType())
            watch(static_cast<QWidget *>(child));
}

bool GlassBackdrop::beneath(const QWidget *widget) const {
    const QWidget *parent = _glass->parentWidget();
    if (widget == parent)
        return true;
    // Climb to the ancestor that is a direct child of the parent; the order of children() is the
    // stacking order, bottom first, so a lower index means beneath.
    while (widget && widget->parentWidget() != parent)
        widget = widget->parentWidget();
    if (!widget || widget == _glass)
        return false;
    const QObjectList &siblings = parent->children();
    return siblings.indexOf(widget) < siblings.indexOf(_glass);
}

bool GlassBackdrop::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Children of the glass are its own content, in front of the blur, and are not watched.
        if (watched != _glass) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                watch(static_cast<QWidget *>(child));
        }
        break;
    case QEvent::Paint: {
        if (drawingBackdrop > 0 || watched == _glass || !_glass->parentWidget())
            break;
        auto *widget = static_cast<QWidget *>(watched);
        if (!beneath(widget))
            break;
        const QRect painted =
            static_cast<QPaintEvent *>(event)->rect().translated(widget->mapTo(_glass->parentWidget(), QPoint()));
        // Before the first refresh _area is empty and the glass's own rectangle stands in; later
        // the margin counts too, as its pixels bleed into the edges.
        if (painted.intersects(_area.isEmpty() ? _glass->geometry() : _area))
            _stale = true;
        break;
    }
    case QEvent::ParentChange:
        if (watched == _glass && _glass->parentWidget()) {
            watch(_glass->parentWidget());
            _stale = true;
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        if (watched == _glass || beneath(static_cast<QWidget *>(watched)))
            _stale = true;
        break;
    default:
        break;
    }
    return false;
}

void GlassBackdrop::refresh() {
    QWidget *parent = _glass->parentWidget();
    const BlurSpec spec = blurSpec(_kind);
    // A dense glass of 300 x 120 at (20, 50) in a parent of 800 x 600 gives an area of 356 x 192
    // at (0, 14), cut at the left edge, and a sample of 59 x 32.
    _area = _glass->geometry().adjusted(-spec.margin, -spec.margin, spec.margin, spec.margin) & parent->rect();
    if (_area.isEmpty()) {
        _sample = _blurred = QImage();
        return;
    }
    QImage drawn(_area.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        // A count rather than a flag: a sibling beneath may be glass too, and painting it can run
        // its refresh inside this one.
        ++drawingBackdrop;
        QPainter painter(&drawn);
        // Without DrawChildren only the parent's own painting lands here; its children follow one
        // by one, so that the loop can stop at the glass.
        parent->render(&painter, QPoint(), QRegion(_area), QWidget::DrawWindowBackground);
        for (QObject *child : parent->children()) {
            if (child == _glass)
                break;
            auto *sibling = qobject_cast<QWidget *>(child);
            if (!sibling || sibling->isWindow() || !sibling->isVisible())
                continue;
            const QRect part = _area & sibling->geometry();
            if (!part.isEmpty())
                sibling->render(&painter, part.topLeft() - _area.topLeft(), QRegion(part.translated(-sibling->pos())),
                                QWidget::DrawChildren);
        }
        --drawingBackdrop;
    }
    const QSize small(std::max(1, _area.width() / spec.downscale), std::max(1, _area.height() / spec.downscale));
    QImage sample = drawn.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (sample == _sample && !_blurred.isNull())
        return;
    _sample = sample;
    // Both images share their pixels until blurImage writes to _blurred and detaches it; _sample
    // keeps the unblurred pixels for the next comparison.
    _blurred = std::move(sample);
    blurImage(_blurred, spec.sigma / spec.downscale);
    ++_blurs;
}

void GlassBackdrop::paint(QPainter &painter, const QPainterPath &shape) {
    if (!_glass->parentWidget())
        return;
    if (_stale) {
        // Cleared before the refresh, so that a move or resize arriving during it marks the copy
        // stale again instead of being lost.
        _stale = false;
        refresh();
    }
    if (_blurred.isNull())
        return;
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(_area.translated(-_glass->pos())), _blurred);
    painter.restore();
}

void paintGlass(QPainter &painter, const QPainterPath &shape, Glass kind) {
    const Theme &theme = Theme::current();
    const bool dark = theme.dark();
    const bool dense = kind == Glass::dense;
    const QRectF box = shape.boundingRect();
    painter.save();
    painter.setPen(Qt::NoPen);
    // A soft shadow below the shape, never through it.
    painter.setBrush(glassAlpha(Qt::black, dark ? 0.35 : 0.10));
    painter.drawPath(shape.translated(0, 2).subtracted(shape));
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    const QColor surface = theme.color(ColorRole::surfaceContainer);
    fill.setColorAt(0, glassAlpha(surface.lighter(dark ? 130 : 103), dense ? 0.74 : 0.58));
    fill.setColorAt(1, glassAlpha(surface, dense ? 0.82 : 0.68));
    painter.setBrush(fill);
    painter.drawPath(shape);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(glassAlpha(Qt::white, dark ? 0.18 : 0.75), 1));
    painter.drawPath(shape);
    if (!dark) {
        painter.setPen(QPen(glassAlpha(Qt::black, 0.08), 0.6));
        painter.drawPath(shape);
    }
    painter.restore();
}

GlassPane::GlassPane(qreal radius, QWidget *child, QWidget *parent, Glass kind)
    : QWidget(parent), _radius(radius), _kind(kind), _backdrop(new GlassBackdrop(this, kind)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

void GlassPane::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the rim, one pixel wide, on the outermost pixels instead of
    // cutting it in half.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
    _backdrop->paint(painter, shape);
    paintGlass(painter, shape, _kind);
}

GlassCircle::GlassCircle(int size, QWidget *child, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), _size(size), _child(child), _backdrop(new GlassBackdrop(this, Glass::light)) {
    // Unlike in GlassPane, the child must not be null. It ignores the mouse so that presses reach
    // the button.
    child->setParent(this);
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void GlassCircle::resizeEvent(QResizeEvent *) {
    // A child without a size hint gets three quarters of the button: 36 in a button of 48, placed
    // at (48 - 36) / 2 = 6.
    const QSize inner = _child->sizeHint().isValid() ? _child->sizeHint() : size() * 0.75;
    _child->setGeometry(QRect(QPoint((width() - inner.width()) / 2, (height() - inner.height()) / 2), inner));
}

void GlassCircle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    // The larger inset at the bottom leaves room for the shadow, which paintGlass shifts down by
    // 2.
    circle.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -3));
    _backdrop->paint(painter, circle);
    paintGlass(painter, circle, Glass::light);
    toolkit::paintFocusRing(painter, *this, circle);
}
