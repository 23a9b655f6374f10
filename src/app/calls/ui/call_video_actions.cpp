/*
 * Paints and builds the small controls that lie over the pictures of a video call. The buttons and
 * the pill draw their own shapes in the fixed colours below, while the fonts come from the theme.
 * The make functions put these and plain labels together from the state at the time of the call,
 * so a page calls them again when the call changes. Object names let a page find a control again
 * after such a rebuild.
 */
#include "calls/ui/call_video_actions.h"

#include "calls/call_service.h"
#include "calls/ui/call_texts.h"
#include "calls/ui/call_view_rules.h"
#include "calls/ui/elapsed_clock.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

using toolkit::TextStyle;
using toolkit::Theme;

namespace {
const QColor actionDark{0x3A, 0x3A, 0x42};
const QColor actionInk{0x1C, 0x1C, 0x22};
const QColor pillBox{0x18, 0x18, 0x1E, 0xE6};
const QColor focusRing{0x8A, 0xB4, 0xF8};
constexpr int textActionHeight = 44;

// The pen is 2 wide and centred on its path, so the path is moved in by 1 to keep the whole ring
// inside the shape: in a square of 56 it covers the pixels from 0 to 2 at the left edge.
void paintFocusRing(QPainter &painter, const QRectF &shape, qreal radius) {
    painter.setPen(QPen(focusRing, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius, radius);
}
} // namespace

CallIconAction::CallIconAction(const QString &icon, const QString &label, bool active, std::optional<QColor> fill,
                               QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _active(active), _fill(fill) {
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CallIconAction::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centred in the widget: at a side of 56 the disc starts at (56 - 52) / 2 = 2, just where the
    // focus ring ends.
    const QRectF disc(QPointF((width() - 52) / 2.0, (height() - 52) / 2.0), QSizeF(52, 52));
    // A given fill wins over the active state; the white or dark disc is chosen only without one.
    QColor fill = _fill.value_or(_active ? QColor(Qt::white) : actionDark);
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), width() / 2.0);
    // Dark ink is for the white disc alone. A button with its own fill keeps a white icon even
    // when active.
    const QColor ink = _active && !_fill ? actionInk : QColor(Qt::white);
    // (52 - 24) / 2 = 14 on each side leaves the icon its 24 px.
    const qreal inset = (disc.width() - 24) / 2;
    toolkit::paintIcon(painter, disc.adjusted(inset, inset, -inset, -inset), _icon, ink);
}

CallTextAction::CallTextAction(const QString &label, QWidget *parent) : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measured with the same font that paintEvent() uses, and the two must stay alike or the label no
// longer fits. The 48 leaves 24 on each side of the text.
QSize CallTextAction::sizeHint() const {
    const QFontMetrics metrics(Theme::current().font(TextStyle::labelLarge));
    return {metrics.horizontalAdvance(text()) + 48, textActionHeight};
}

void CallTextAction::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel smaller all round, which leaves room for the ring: at a height of 44 the shape is
    // 42 high and its ends have a radius of 21.
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? actionDark.darker(115) : actionDark);
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), height() / 2.0);
    painter.setFont(Theme::current().font(TextStyle::labelLarge));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

CallVideoPill::CallVideoPill(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    // With wrapping the height depends on the width, so a layout has to ask heightForWidth() to
    // give a long text its room.
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(16, 8, 16, 8);
    setFont(Theme::current().font(TextStyle::bodyMedium));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
}

void CallVideoPill::paintEvent(QPaintEvent *event) {
    {
        // This painter must end before the base class paints, as QLabel opens its own painter and
        // a widget can have only one active at a time. The block around it ends it.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(pillBox);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    QLabel::paintEvent(event);
}

QLabel *makeVideoLabel(const QString &text, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Names and translations are shown as they are; without this QLabel could read markup in them.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::current().font(TextStyle::bodySmall));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

// The call must be set, as it is read without a check. The row shows the phase of the moment it
// was built; only the clock runs on by itself.
QWidget *makeVideoStatus(CallService &calls, AppState &state, const QLocale &locale, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addStretch();
    const QColor ink(0xDD, 0xDD, 0xE3);
    const CallInfo &call = *calls.call;
    // Told whether a start time exists, since the clock case below reads the start time unchecked.
    const CallStatusLine status = callStatusLine(calls.phase, calls.startedAt.has_value(), call.group, true);
    QLabel *label = nullptr;
    switch (status.kind) {
    case CallStatusLine::Kind::clock: {
        auto *lock = new QLabel(row);
        lock->setPixmap(toolkit::icon(QStringLiteral("lock"), ink, 12).pixmap(12, 12));
        line->addWidget(lock);
        label = new ElapsedClock(state.clock(), *calls.startedAt, row);
        label->setFont(Theme::current().font(TextStyle::bodySmall));
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, ink);
        label->setPalette(colours);
        break;
    }
    case CallStatusLine::Kind::ended: label = makeVideoLabel(callEndedText(locale, calls), ink, row); break;
    case CallStatusLine::Kind::text: label = makeVideoLabel(l10n::tr(locale, status.key), ink, row); break;
    }
    // Each case above sets the label; a new kind needs its own case, or this would be a null
    // pointer.
    label->setObjectName(QStringLiteral("call-status"));
    line->addWidget(label);
    line->addStretch();
    return row;
}

// Made without a parent: the layout it is put into gives it one.
CallIconAction *makeVideoMinimize(CallService &calls, const QString &label) {
    auto *minimize = new CallIconAction(QStringLiteral("expand_more"), label);
    minimize->setObjectName(QStringLiteral("call-minimize"));
    QObject::connect(minimize, &QAbstractButton::clicked, &calls, &CallService::minimize);
    return minimize;
}

QWidget *makeVideoSideSlot(QWidget *action, QWidget *parent) {
    auto *slot = new QWidget(parent);
    slot->setFixedWidth(CallIconAction::side);
    auto *inner = new QHBoxLayout(slot);
    inner->setContentsMargins(0, 0, 0, 0);
    // The layout makes the slot the parent of the action. With a null action the slot stays empty
    // but keeps its width.
    if (action)
        inner->addWidget(action);
    return slot;
}
