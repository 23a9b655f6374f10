/*
 * Draws the accent colours as round buttons and wraps them over as many rows as the width calls
 * for. AccentSwatches makes one ColorSwatch per entry of accentOrder and passes a click on as a
 * call to choose with that accent. perRow() is the single source for the wrapping:
 * heightForWidth() and resizeEvent() both use it, so the height asked for matches the places
 * given.
 */
#include "screens/settings/appearance/accent_swatches.h"

#include "toolkit/color/color_scheme.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using toolkit::ColorRole;

namespace {

constexpr int kSwatchSize = 44;
constexpr int kSwatchGap = 14;
constexpr int kSwatchRowGap = 12;
constexpr QRgb kSalmonPreviewSeed = 0xFF9B1B30;
const QList<AccentColor> accentOrder{AccentColor::blue,   AccentColor::red,   AccentColor::fuchsia,
                                 AccentColor::salmon, AccentColor::green, AccentColor::pine};

// The relative luminance of sRGB colours, by the published formula.
double relativeLuminance(const QColor &color) {
    // Undoes the sRGB transfer curve, so that the weights below apply to linear light. The weights
    // add up to 1: black gives 0, white gives 1 and pure green 0.7152.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace

QColor buildAccentPreview(AccentColor accent) {
    if (accent == AccentColor::salmon)
        return QColor::fromRgba(toolkit::ColorScheme::fromSeed(kSalmonPreviewSeed, true,
                                                               toolkit::SchemeVariant::TonalSpot)[ColorRole::primary]);
    return QColor::fromRgba(accentSeed(accent));
}

ColorSwatch::ColorSwatch(AccentColor accent, bool current, const QString &label, QWidget *parent)
    : QAbstractButton(parent), _accent(accent), _current(current) {
    setObjectName(QStringLiteral("accent-") + accentName(accent));
    setAccessibleName(label);
    setToolTip(label);
    setCheckable(true);
    setChecked(current);
    setFixedSize(kSwatchSize, kSwatchSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Limits clicks to the circle. The point (0, 22) is exactly 22 from the centre and counts, while
// the corner (0, 0) is about 31 away and does not.
bool ColorSwatch::hitButton(const QPoint &position) const {
    const QPointF offset = QPointF(position) - QRectF(rect()).center();
    return std::hypot(offset.x(), offset.y()) <= kSwatchSize / 2.0;
}

void ColorSwatch::paintEvent(QPaintEvent *) {
    const toolkit::Theme &theme = toolkit::Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1, half the pen's width of 2, so the ring's stroke stays inside the widget. The
    // disc is inset by 5, which leaves a gap of 3 between the two.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_current || hasFocus()) {
        painter.setPen(QPen(_current ? theme.color(ColorRole::onSurface) : theme.color(ColorRole::outline), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer);
    }
    const QColor fill = buildAccentPreview(_accent);
    const QRectF disc = QRectF(rect()).adjusted(5, 5, -5, -5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    if (_current) {
        // Keeps the check mark visible on its disc: a pure green fill at 0.7152 gets a black mark,
        // a pure red one at 0.2126 a white mark.
        const QColor mark = relativeLuminance(fill) > 0.5 ? Qt::black : Qt::white;
        toolkit::paintIcon(painter, QRectF(disc.center() - QPointF(10, 10), QSizeF(20, 20)), QStringLiteral("check"), mark);
    }
}

AccentSwatches::AccentSwatches(AccentColor current, const std::function<QString(AccentColor)> &labelOf,
                               std::function<void(AccentColor)> choose, QWidget *parent)
    : QWidget(parent) {
    for (AccentColor accent : accentOrder) {
        auto *swatch = new ColorSwatch(accent, accent == current, labelOf(accent), this);
        connect(swatch, &QAbstractButton::clicked, this, [choose, accent] { choose(accent); });
        _swatches.append(swatch);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The last swatch in a row needs no gap after it, so one gap is added to the width before
// dividing. A width of 334 gives 348 / 58 = 6, and 333 gives 5. The lower limit of 1 keeps the
// callers from dividing by zero on a width under 44.
int AccentSwatches::perRow(int width) const { return std::max(1, (width + kSwatchGap) / (kSwatchSize + kSwatchGap)); }

int AccentSwatches::heightForWidth(int width) const {
    // Rounds up: six swatches at five per row make (6 + 4) / 5 = 2 rows, and a height of 2 * 44 +
    // 12 = 100.
    const int rows = (int(_swatches.size()) + perRow(width) - 1) / perRow(width);
    return rows * kSwatchSize + (rows - 1) * kSwatchRowGap;
}

QSize AccentSwatches::sizeHint() const {
    const int count = int(_swatches.size());
    return {count * kSwatchSize + (count - 1) * kSwatchGap, kSwatchSize};
}

QSize AccentSwatches::minimumSizeHint() const { return {kSwatchSize, kSwatchSize}; }

void AccentSwatches::resizeEvent(QResizeEvent *) {
    const int columns = perRow(width());
    for (int i = 0; i < _swatches.size(); ++i)
        _swatches[i]->move((i % columns) * (kSwatchSize + kSwatchGap), (i / columns) * (kSwatchSize + kSwatchRowGap));
    // A new width can change the number of rows, so the layout is told to ask for the height
    // again.
    if (height() != heightForWidth(width()))
        updateGeometry();
}
