/*
 * Shows a person as a button with avatar, name, a line of text and, in selection mode, a tick. The
 * constructor lays out the parts and lets the mouse pass through the passive ones, so that a press
 * lands on the button. A press with the left button starts a timer: released in time it is a tap,
 * otherwise the hold acts and the release is swallowed. Tap and hold end in the callbacks of the
 * spec, and painting depends on the highlight, hover and pressed state.
 */
#include "screens/contacts/person_row.h"

#include "toolkit/focus_ring.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/chat_list_parts.h"
#include "widgets/elided_label.h"
#include "widgets/level_tag.h"
#include "widgets/text_label.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {
constexpr int holdMs = 500;
}

PersonRow::PersonRow(Spec spec, QWidget *parent) : QAbstractButton(parent), _spec(std::move(spec)) {
    const Theme &theme = Theme::current();
    // A row with neither action is plain display, so the keyboard skips it.
    setFocusPolicy(_spec.onTap || _spec.onHold ? Qt::StrongFocus : Qt::NoFocus);
    if (_spec.onTap)
        setCursor(Qt::PointingHandCursor);
    const QString title = _spec.user.displayName + _spec.nameSuffix;
    setText(title);
    // Screen readers get both texts as one name: "Anna" with the line "@anna" becomes "Anna,
    // @anna".
    setAccessibleName(_spec.line.isEmpty() ? title : title + QStringLiteral(", ") + _spec.line);
    // The value is optional: unset means no selection mode, so the row has no tick and is not
    // checkable; false means selectable but not chosen.
    if (_spec.selected) {
        setCheckable(true);
        setChecked(*_spec.selected);
    }
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 8, 12, 8);
    _row->setSpacing(0);
    SelectionTick *tick = nullptr;
    if (_spec.selected) {
        tick = new SelectionTick(*_spec.selected, this);
        tick->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (tick && !_spec.tickAtEnd) {
        _row->addWidget(tick);
        _row->addSpacing(12);
    }
    AvatarSpec avatar;
    avatar.name = _spec.user.displayName;
    avatar.radius = 20;
    avatar.userId = _spec.user.id;
    avatar.avatarVersion = _spec.user.avatarVersion;
    // The online state may be unknown, and the comparison with true treats that like offline.
    if (_spec.onlineMark && _spec.user.online == true)
        avatar.online = true;
    avatar.onTap = _spec.onAvatarTap;
    auto *picture = new Avatar(avatar, this);
    // Without its own action the avatar lets the mouse through, so a tap on it counts as a tap on
    // the row.
    if (!_spec.onAvatarTap)
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    else
        picture->setCursor(Qt::PointingHandCursor);
    _row->addWidget(picture);
    _row->addSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = new NameWithTag(title, theme.font(TextStyle::titleMedium), _spec.user.id,
                                 _spec.user.badge, 11, this);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    auto *line = new ElidedLabel(_spec.line, this);
    line->setFont(theme.font(TextStyle::bodySmall));
    line->setColor(theme.color(ColorRole::onSurfaceVariant));
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(line);
    _row->addLayout(texts, 1);
    if (tick && _spec.tickAtEnd)
        addTrailing(tick);
    _holdTimer = new QTimer(this);
    _holdTimer->setSingleShot(true);
    _holdTimer->setInterval(holdMs);
    // The flag is set before the action runs, so the release that follows is recognized as the end
    // of a hold and not taken for a tap.
    connect(_holdTimer, &QTimer::timeout, this, [this] {
        _held = true;
        setDown(false);
        hold();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_spec.onTap)
            _spec.onTap();
    });
    // From here on a change of the check state counts as a tap. The setChecked() above also
    // reaches checkStateSet(), and must not call the tap action while the row is being built.
    _built = true;
}

// Makes a setChecked() or toggle() called from outside act like a tap, so the owner's selection
// follows the tick. An ordinary click does not pass here, so it runs the action once and not
// twice.
void PersonRow::checkStateSet() {
    QAbstractButton::checkStateSet();
    // A click changes the tick through nextCheckState and taps through `clicked`.
    if (_built && _spec.onTap)
        _spec.onTap();
}

void PersonRow::addTrailing(QWidget *control) {
    _row->addSpacing(8);
    _row->addWidget(control, 0, Qt::AlignVCenter);
}

// Keeps rows at least 64 px high: a content of 52 px gives 64, one of 80 px stays 80.
QSize PersonRow::sizeHint() const {
    const QSize inner = layout()->sizeHint();
    return {inner.width(), std::max(64, inner.height())};
}

// The highlight wins over hover and press. Those two show on rows that have an action, so a
// passive row does not look clickable.
void PersonRow::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    if (_spec.highlighted)
        fill = theme.color(ColorRole::secondaryContainer);
    else if ((_hovered || isDown()) && (_spec.onTap || _spec.onHold))
        fill = theme.color(ColorRole::surfaceContainerHigh);
    if (fill.alpha())
        painter.fillRect(rect(), fill);
    QPainterPath outline;
    // The outline is inset by 2 px to leave room for the ring inside the widget, where painting is
    // not clipped.
    outline.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
    toolkit::paintFocusRing(painter, *this, outline);
}

// Clears a flag left over from an earlier press. The right button starts no timer, as
// contextMenuEvent() handles it.
void PersonRow::mousePressEvent(QMouseEvent *event) {
    _held = false;
    if (event->button() == Qt::LeftButton && _spec.onHold)
        _holdTimer->start();
    QAbstractButton::mousePressEvent(event);
}

// Stopping the timer first makes a release after 200 ms an ordinary click. After 600 ms the hold
// has already run at 500, and the base class is skipped so that no click follows.
void PersonRow::mouseReleaseEvent(QMouseEvent *event) {
    _holdTimer->stop();
    if (_held) {
        // The hold acted already: the release is no click.
        _held = false;
        // Moving the pointer during the hold can press the button down again, so it is released
        // here too.
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

// A right click or the menu key acts as a hold without the wait. Accepting the event keeps it from
// going on to the parent widget.
void PersonRow::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    hold();
}

void PersonRow::hold() {
    if (_spec.onHold)
        _spec.onHold();
}

// paintEvent() reads the hover flag, so a change needs a repaint to become visible.
void PersonRow::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PersonRow::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The label comes without a parent; the layout it is added to gives it one, and clearRows() then
// deletes it like other rows.
QLabel *listNote(const QString &text, int margin) {
    QLabel *label = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(margin, margin, margin, margin);
    return label;
}

// The small bottom margin of 4 against 16 above ties the title to the rows under it.
QLabel *contactsSectionTitle(const QString &text, bool danger) {
    QLabel *label = plainTextLabel(text, TextStyle::titleMedium, danger ? ColorRole::error : ColorRole::primary);
    label->setContentsMargins(16, 16, 16, 4);
    return label;
}
