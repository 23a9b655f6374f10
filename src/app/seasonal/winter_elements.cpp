/*
 * Builds the winter decorations: a bar header, a pill behind a label, full-area backgrounds and a
 * small rounded scene. LayerStack is the base for those that put widgets over each other: it takes
 * each layer as a child, stretches it over the whole stack and holds it through a guarded pointer,
 * so a deleted layer is skipped from then on. Pictures go through a WinterPictureCache at paint
 * time, so a theme change needs little more than a repaint. Parts that come and go with the season
 * are created and deleted whole, by setOn or by a WinterWatch.
 */
#include "seasonal/winter_elements.h"

#include "seasonal/snow_fall.h"
#include "seasonal/winter_look.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>

namespace seasonal {

namespace {

// Replaces the alpha of the colour instead of scaling it, so an already see-through colour ends at
// the given value.
QColor winterTint(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor winterSurface(double alpha) {
    return winterTint(toolkit::Theme::current().color(toolkit::ColorRole::surface), alpha);
}

// The horizontal scrim of the header: stops and alphas of the base colour.
void paintHeaderScrim(QPainter &painter, const QRectF &box, bool dark) {
    static constexpr std::array<double, 5> stops{0, 0.34, 0.58, 0.86, 1};
    static constexpr std::array<double, 5> darkAlpha{0.55, 0.3, 0, 0, 0.5};
    static constexpr std::array<double, 5> lightAlpha{0.62, 0.34, 0, 0, 0.6};
    const QColor base = dark ? QColor::fromRgba(0xFF050C1C) : QColor(Qt::white);
    QLinearGradient side(box.topLeft(), box.topRight());
    // In a light theme the white veil starts at 0.62 on the left, is gone from 0.58 to 0.86 of the
    // width and climbs to 0.6 at the right edge.
    for (std::size_t i = 0; i < stops.size(); ++i)
        side.setColorAt(stops[i], winterTint(base, dark ? darkAlpha[i] : lightAlpha[i]));
    painter.fillRect(box, side);
    // Nothing is added down to 0.58 of the height; from there the surface colour thickens until it
    // is opaque, so the picture is fully covered at the lower edge.
    QLinearGradient fade(box.topLeft(), box.bottomLeft());
    fade.setColorAt(0, winterSurface(0));
    fade.setColorAt(0.58, winterSurface(0));
    fade.setColorAt(1, winterSurface(1));
    painter.fillRect(box, fade);
}

// Keeps a page's winter blur the size of the page.
class WinterBlurFollower : public QObject {
public:
    explicit WinterBlurFollower(QWidget *page) : QObject(page) {}

protected:
    // The blur is looked up on each resize because a season change deletes or recreates it; out of
    // season none is found and nothing happens. Returning false lets the page handle the event
    // itself.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize)
            if (auto *blur = watched->findChild<WinterBlur *>(QString(), Qt::FindDirectChildrenOnly))
                blur->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }
};

} // namespace

// --- Layers.

LayerStack::LayerStack(QWidget *parent) : QWidget(parent) {}

// setParent takes ownership but also hides the widget, so show has to follow it. The stack has no
// layout, which is why the geometry is set here and again in resizeEvent.
void LayerStack::addLayer(QWidget *layer) {
    layer->setParent(this);
    layer->setGeometry(rect());
    layer->raise();
    layer->show();
    _layers.append(layer);
    updateGeometry();
}

void LayerStack::addLayerAtBack(QWidget *layer) {
    layer->setParent(this);
    layer->setGeometry(rect());
    layer->lower();
    layer->show();
    // Prepending keeps the list in the same back-to-front order as the widgets.
    _layers.prepend(layer);
}

// Takes the largest width and the largest height of the layers that accept mouse input: 300 by 40
// and 200 by 90 give 300 by 90. Layers passed through makeDecoration carry the tested attribute,
// so they do not force a size on the stack; with nothing but those the hint is 0 by 0.
QSize LayerStack::sizeHint() const {
    QSize hint(0, 0);
    for (const QPointer<QWidget> &layer : _layers)
        if (layer && !layer->testAttribute(Qt::WA_TransparentForMouseEvents))
            hint = hint.expandedTo(layer->sizeHint());
    return hint;
}

QSize LayerStack::minimumSizeHint() const {
    QSize hint(0, 0);
    for (const QPointer<QWidget> &layer : _layers)
        if (layer && !layer->testAttribute(Qt::WA_TransparentForMouseEvents))
            hint = hint.expandedTo(layer->minimumSizeHint());
    return hint;
}

void LayerStack::resizeEvent(QResizeEvent *) {
    for (const QPointer<QWidget> &layer : std::as_const(_layers))
        if (layer)
            layer->setGeometry(rect());
}

// A child's changed size hint reaches a parent without a layout as a LayoutRequest. Unless it is
// passed on, the layout around the stack would go on using the old hint.
bool LayerStack::event(QEvent *event) {
    // A layer's own size limits are those of the stack.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

// --- Header and bar.

WinterHeader::WinterHeader(QWidget *parent) : QWidget(parent) {
    makeDecoration(this);
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

// The picture has to go first, since the scrim is blended over it. The alignment picks a part a
// little right of and above the middle: with 200 spare pixels each way the crop starts at 135
// across and 88 down.
void paintWinterHeader(QPainter &painter, const QRectF &box, WinterPictureCache &picture) {
    picture.paint(painter, box, QStringLiteral("head"), QPointF(0.35, -0.12));
    paintHeaderScrim(painter, box, toolkit::Theme::current().dark());
}

void WinterHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintWinterHeader(painter, rect(), _picture);
}

void applySectionTitleStyle(QLabel *label, bool winter) {
    const SectionTitleStyle style = sectionTitleStyle(winter);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
}

// The header goes in first so that the content lies in front of it. Only the title has a stretch
// factor, so it takes the spare width and pushes the actions to the end.
WinterAppBar::WinterAppBar(QWidget *title, const QList<QWidget *> &actions, QWidget *parent) : LayerStack(parent) {
    setObjectName(QStringLiteral("winter-app-bar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addLayer(new WinterHeader);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(8);
    if (auto *label = qobject_cast<QLabel *>(title))
        applySectionTitleStyle(label, true);
    row->addWidget(title, 1);
    for (QWidget *action : actions)
        row->addWidget(action);
    addLayer(content);
}

// --- Chip.

WinterChip::WinterChip(bool on, QWidget *label, QWidget *parent) : QWidget(parent) {
    auto *box = new QHBoxLayout(this);
    box->setSpacing(0);
    box->addWidget(label);
    // setOn reads layout(), so the box layout has to exist before this call.
    setOn(on);
}

// The margins exist only while the pill is shown, so a chip that is off leaves no room around its
// label. A repeated call with the same value is not skipped: it reads the plate again and
// repaints.
void WinterChip::setOn(bool on) {
    _on = on;
    layout()->setContentsMargins(on ? winterChipPlate(toolkit::Theme::current()).margins : QMargins());
    update();
}

void WinterChip::paintEvent(QPaintEvent *) {
    if (!_on)
        return;
    const WinterChipPlate plate = winterChipPlate(toolkit::Theme::current());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plate.color);
    painter.drawRoundedRect(rect(), plate.radius, plate.radius);
}

// --- Backgrounds.

WinterLandscape::WinterLandscape(QWidget *parent) : QWidget(parent) {
    makeDecoration(this);
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

QString WinterLandscape::pictureName() const { return landscapeName(size()); }

void WinterLandscape::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The box reaches below the area by the keyboard's inset, which the desktop does not have.
    _picture.paint(painter, QRectF(0, 0, width(), height()), pictureName());
}

// From back to front the layers are the picture, a veil of the surface colour at 0.38 alpha, and
// the snow. The veil is a plain widget filled from its palette, so a theme change must write a new
// palette; a repaint alone would keep the old colour.
WinterBlur::WinterBlur(QWidget *parent) : LayerStack(parent) {
    makeDecoration(this);
    addLayer(new WinterPicture(QStringLiteral("blur"), QPointF(0, 0)));
    auto *veil = new QWidget;
    makeDecoration(veil);
    veil->setAutoFillBackground(true);
    const auto paintVeil = [veil] {
        QPalette palette = veil->palette();
        palette.setColor(QPalette::Window, winterSurface(0.38));
        veil->setPalette(palette);
    };
    paintVeil();
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, veil, paintVeil);
    addLayer(veil);
    addLayer(new SnowFall);
}

// Places the blur for the present season at once, then again on each change the watch reports. The
// watch and the follower are children of the page and live as long as it does; each call adds
// another pair.
void WinterBlur::behindInSeason(QWidget *page) {
    const auto place = [page](bool on) {
        // The former blur goes first, whichever way the season turned, so they do not pile up.
        // Searching direct children only leaves the blur of a nested page alone, and deleting null
        // does nothing.
        delete page->findChild<WinterBlur *>(QString(), Qt::FindDirectChildrenOnly);
        if (!on)
            return;
        auto *blur = new WinterBlur(page);
        blur->setObjectName(QStringLiteral("winter-blur"));
        blur->setGeometry(page->rect());
        blur->lower();
        blur->show();
    };
    place(winterOn(page));
    new WinterWatch(page, place);
    page->installEventFilter(new WinterBlurFollower(page));
}

WinterVignette::WinterVignette(int size, QWidget *parent) : LayerStack(parent) {
    makeDecoration(this);
    setFixedSize(size, size);
    auto *snow = new SnowFall;
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, size, size), cornerRadius, cornerRadius);
    // The clip set in paintEvent applies to this widget's own painting and not to its children, so
    // the snow needs the same rounded shape as a mask.
    snow->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    addLayer(snow);
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void WinterVignette::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(corners);
    _picture.paint(painter, rect(), QStringLiteral("tree"), QPointF(0, 0));
}

WinterBackdrop::WinterBackdrop(bool on, QWidget *child, QWidget *parent) : LayerStack(parent), _child(child) {
    if (child->objectName().isEmpty())
        child->setObjectName(QStringLiteral("winter-child"));
    addLayer(child);
    setOn(on);
}

// isOn looks at the landscape pointer, which becomes null when the landscape is deleted, so no
// separate flag is kept and a repeated value changes nothing. The child is not touched in either
// direction.
void WinterBackdrop::setOn(bool on) {
    if (on == isOn())
        return;
    if (!on) {
        delete _snow;
        delete _landscape;
        return;
    }
    // Behind the content: the landscape at the very back, the snow over it.
    _snow = new SnowFall;
    // Each such call goes behind everything added so far, so the snow must come before the
    // landscape to end up in front of it.
    addLayerAtBack(_snow);
    _landscape = new WinterLandscape;
    addLayerAtBack(_landscape);
}

} // namespace seasonal
