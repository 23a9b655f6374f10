/*
 * Paints the application's pill buttons by hand and supplies a back arrow and a tappable
 * container. A KitButton keeps its colours and icon names as plain fields and works out its look
 * at each paint from these, the theme and its hover, press, focus and enabled states. The width
 * set aside for padding and icons comes from one function, used by the size hints and by the
 * text's elision, so a button at its hinted width shows its whole text.
 */
#include "widgets/buttons.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using toolkit::ColorRole;
using toolkit::Theme;

KitButton::KitButton(const QString &text, Style style, QWidget *parent) : QAbstractButton(parent), _style(style) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(Theme::current().font(toolkit::TextStyle::labelLarge));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A filled button uses the first colour as fill and the second as ink; the other styles use the
// first as ink and ignore the second. An invalid first colour brings back the theme's.
void KitButton::setAccent(const QColor &color, const QColor &onColor) {
    _accent = color;
    _onAccent = onColor;
    update();
}

void KitButton::setBorder(const QColor &color) {
    _border = color;
    update();
}

void KitButton::setTrailingIcon(const QString &name) {
    _trailingIcon = name;
    updateGeometry();
}

void KitButton::setLeadingIcon(const QString &name, int size) {
    _leadingIcon = name;
    _leadingSize = size;
    // The icon changes the width hint, so the layout has to ask again.
    updateGeometry();
    update();
}

namespace {

constexpr int iconGap = 8;

} // namespace

// Everything in the width except the text: a filled button with an 18 px leading icon needs 48 +
// 18 + 8 = 74, and a trailing icon adds 20 plus a 2 px gap.
int KitButton::iconRoom() const {
    return (_style == Style::text ? 24 : 48) + (_leadingIcon.isEmpty() ? 0 : _leadingSize + iconGap) +
           (_trailingIcon.isEmpty() ? 0 : 22);
}

QSize KitButton::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 1 + iconRoom(), 40}; }

// The button may shrink until just an ellipsis and its icons fit.
QSize KitButton::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 1 + iconRoom(), 40};
}

void KitButton::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    QColor ink;
    if (_style == Style::filled) {
        fill = _accent.isValid() ? _accent : theme.color(ColorRole::primary);
        ink = _accent.isValid() ? _onAccent : theme.color(ColorRole::onPrimary);
    } else {
        fill = Qt::transparent;
        ink = _accent.isValid() ? _accent : theme.color(ColorRole::primary);
    }
    // Comes after the style's colours so that being disabled overrides an accent too.
    if (!isEnabled()) {
        fill = _style == Style::filled ? theme.color(ColorRole::onSurface) : Qt::transparent;
        fill.setAlphaF(_style == Style::filled ? 0.12 : 0);
        ink = theme.color(ColorRole::onSurface);
        ink.setAlphaF(0.38);
    }
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    painter.fillPath(pill, fill);
    if (_style == Style::outlined) {
        QColor border = !isEnabled()        ? ink
                        : _border.isValid() ? _border
                                            : theme.color(ColorRole::outline);
        if (!isEnabled())
            border.setAlphaF(0.12);
        painter.strokePath(pill, QPen(border, 1));
    }
    // A text or outlined button shows the focus as a ring: a tint over its light surface would take the text
    // under the contrast it needs.
    const bool focusRing = hasFocus() && _style != Style::filled;
    if ((_hovered || isDown() || (hasFocus() && !focusRing)) && isEnabled()) {
        QColor state = ink;
        state.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.fillPath(pill, state);
    }
    if (focusRing && isEnabled()) {
        QPainterPath ring;
        // Inset by 1 so that the 2 px stroke, centred on the path, stays within the widget.
        ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0 - 1, height() / 2.0 - 1);
        painter.strokePath(ring, QPen(ink, 2));
    }
    painter.setPen(ink);
    painter.setFont(font());
    // Clamped at zero because a button narrower than its padding and icons would give a negative
    // width.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, width() - iconRoom()));
    QRect textBox = rect();
    // Shifts the text left so that text and icon are centred as a pair: at width 140 with a 60 px
    // text, the text spans 29 to 89 and the icon 91 to 111, leaving 29 on each side.
    if (!_trailingIcon.isEmpty())
        textBox.adjust(0, 0, -22, 0);
    if (!_leadingIcon.isEmpty()) {
        // The icon and the text, centred together.
        const int leading = _leadingSize + iconGap;
        const int textWidth = fontMetrics().horizontalAdvance(shown);
        const qreal x = (textBox.width() - textWidth - leading) / 2.0;
        toolkit::paintIcon(painter, QRectF(x, (height() - _leadingSize) / 2.0, _leadingSize, _leadingSize), _leadingIcon,
                           ink);
        // Moving the left edge puts the centred text right after the icon: at width 140 with an 18
        // px icon and a 60 px text, the icon spans 27 to 45 and the text starts at 53.
        textBox.adjust(leading, 0, 0, 0);
    }
    painter.drawText(textBox, Qt::AlignCenter, shown);
    if (!_trailingIcon.isEmpty()) {
        const int textWidth = fontMetrics().horizontalAdvance(shown);
        // After the text, wherever a leading icon moved the text's box.
        const qreal x = textBox.left() + (textBox.width() + textWidth) / 2.0 + 2;
        toolkit::paintIcon(painter, QRectF(x, (height() - 20) / 2.0, 20, 20), _trailingIcon, ink);
    }
}

void KitButton::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The arrow's colour is taken from the theme at creation; the label serves as tooltip and
// accessible name.
QToolButton *makeBackArrow(const QString &label, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setIcon(toolkit::icon(QStringLiteral("arrow_back"), toolkit::Theme::current().color(toolkit::ColorRole::onSurface)));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

TapArea::TapArea(QWidget *parent) : QAbstractButton(parent) {
    // It sizes like the plain widget that holds its look.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// The size comes from the layout of the content put inside; without a layout the size is invalid,
// which tells Qt there is no preference.
QSize TapArea::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

QSize TapArea::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

// Draws nothing at rest or when disabled. Children paint after their parent, so the tint lies
// behind the content; pressing doubles its strength.
void TapArea::paintEvent(QPaintEvent *) {
    if (!isEnabled() || !(underMouse() || hasFocus() || isDown()))
        return;
    QPainter painter(this);
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(isDown() ? 0.12 : 0.06);
    painter.fillRect(rect(), tint);
}
