/*
 * Paints two kinds of button by hand and leaves clicks, keys and the checked state to
 * QAbstractButton. The label is stored as the button's text, which painting reads back. The
 * offsets used in painting repeat the sums in sizeHint, so the two must be changed together.
 */
#include "calls/ui/call_round_button.h"

#include "toolkit/elided_text.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QPainter>
#include <QPainterPath>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {
constexpr int roundCircle = 64;
constexpr int roundWidth = 96;
constexpr int roundLabelGap = 6;
constexpr int cameraChipHeight = 36;

QFont roundLabelFont() { return Theme::current().font(TextStyle::bodySmall); }
} // namespace

CallRoundButton::CallRoundButton(const QString &icon, const QString &label, QColor fill, QColor ink, QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _fill(fill), _ink(ink) {
    setText(label);
    setAccessibleName(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The enabled flag is the only record of dimming; paintEvent derives its opacity from it.
void CallRoundButton::setDimmed(bool dimmed) {
    setEnabled(!dimmed);
    setCursor(dimmed ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

// Room for two label lines is kept even when the label is short, so buttons have equal height
// whatever their labels.
QSize CallRoundButton::sizeHint() const {
    return {roundWidth, roundCircle + roundLabelGap + 2 * QFontMetrics(roundLabelFont()).lineSpacing()};
}

void CallRoundButton::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dimmed = !isEnabled();
    // Set before anything is drawn, so the disc, icon and label fade alike.
    painter.setOpacity(dimmed ? 0.38 : 1.0);
    const QRectF disc((width() - roundCircle) / 2.0, 0, roundCircle, roundCircle);
    QColor fill = _fill;
    if (isDown() && !dimmed)
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    if (hasFocus()) {
        painter.setPen(QPen(theme.color(ColorRole::primary), 3));
        // Without this the ring's ellipse would be filled with the brush set for the disc.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(-3, -3, 3, 3));
    }
    toolkit::paintIcon(painter, disc.adjusted(18, 18, -18, -18), _icon, _ink);
    toolkit::drawElidedLines(painter, QRectF(0, roundCircle + roundLabelGap, width(), height() - roundCircle - roundLabelGap), text(),
                             roundLabelFont(), theme.color(ColorRole::onSurface), 2, Qt::AlignHCenter);
}

CallCameraChoice::CallCameraChoice(const QString &label, QWidget *parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Left margin 16, icon 20, gap 8, the text and right margin 16: a label 100 px wide gives 160. The
// first three add up to the 44 at which paintEvent starts the text.
QSize CallCameraChoice::sizeHint() const {
    const QFontMetrics metrics(Theme::current().font(TextStyle::labelLarge));
    return {16 + 20 + 8 + metrics.horizontalAdvance(text()) + 16, cameraChipHeight};
}

void CallCameraChoice::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    const bool on = isChecked();
    const QColor fill = on ? theme.color(ColorRole::inverseSurface) : theme.color(ColorRole::surfaceContainerHighest);
    const QColor ink = on ? theme.color(ColorRole::inverseOnSurface) : theme.color(ColorRole::onSurface);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of 1 keeps the 2 px focus outline, which is centred on the path, inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cameraChipHeight / 2.0, cameraChipHeight / 2.0);
    painter.fillPath(shape, fill);
    if (hasFocus()) {
        painter.setPen(QPen(theme.color(ColorRole::primary), 2));
        painter.drawPath(shape);
    }
    toolkit::paintIcon(painter, QRectF(16, (height() - 20) / 2.0, 20, 20), QStringLiteral("videocam_off"), ink);
    painter.setFont(theme.font(TextStyle::labelLarge));
    painter.setPen(ink);
    // The right side gives up 12 instead of the measured 16, so the text has 4 px to spare: 104
    // for a 100 px label in a chip 160 wide.
    painter.drawText(QRectF(44, 0, width() - 44 - 12, height()), Qt::AlignVCenter, text());
}
