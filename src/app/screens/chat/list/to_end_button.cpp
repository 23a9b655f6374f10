/*
 * Fades and scales a round arrow button through one progress value between 0 and 1. A change of
 * the shown state starts an animation towards the matching end; each of its steps stores the
 * progress and repaints, and painting derives opacity and size from it.
 */
#include "screens/chat/list/to_end_button.h"

#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QPainter>

using namespace std::chrono_literals;

ToEndButton::ToEndButton(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("chat-to-end"));
    setFixedSize(42, 42);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    applyText();
    hide();
}

void ToEndButton::setShown(bool shown) {
    if (shown == _shown)
        return;
    _shown = shown;
    // Visible before the fade in starts, as a hidden widget paints nothing; the fade out hides it
    // at its last step instead.
    if (shown)
        show();
    toolkit::motion::animate(
        this, _progress, shown ? 1.0 : 0.0, 160ms,
        [this](const QVariant &value) {
            _progress = value.toReal();
            // The state is checked too, because a fade in also begins at progress 0 and must not
            // hide the button.
            if (!_shown && _progress <= 0)
                hide();
            update();
        },
        QEasingCurve::OutCubic);
}

void ToEndButton::paintEvent(QPaintEvent *) {
    const toolkit::Theme &theme = toolkit::Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_progress);
    const qreal scale = 0.6 + 0.4 * _progress;
    painter.translate(rect().center());
    painter.scale(scale, scale);
    painter.translate(-QRectF(rect()).center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(toolkit::ColorRole::surfaceContainerHigh));
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    toolkit::paintIcon(painter, QRectF(rect()).adjusted(9, 9, -9, -9), QStringLiteral("keyboard_arrow_down"),
                       theme.color(toolkit::ColorRole::onSurface));
}

void ToEndButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        applyText();
    QAbstractButton::changeEvent(event);
}

void ToEndButton::applyText() {
    const QString tip = l10n::tr(locale(), QStringLiteral("latest_messages"));
    setToolTip(tip);
    setAccessibleName(tip);
}
