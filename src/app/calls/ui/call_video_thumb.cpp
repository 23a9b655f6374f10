/*
 * Shows a minimised video call as a button that can be dragged about its parent. A refresh
 * rebuilds the avatar and the title strip from the current call, while painting puts the video and
 * the strip's background beneath those child widgets. Dragging changes a stored position, and the
 * place shown is worked out from it again for the window size given. Without a drag there is no
 * stored position, and the thumbnail follows the window's corner.
 */
#include "calls/ui/call_video_thumb.h"

#include "calls/call_service.h"
#include "calls/ui/call_colors.h"
#include "calls/ui/elapsed_clock.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/elided_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using toolkit::TextStyle;
using toolkit::Theme;

// The inner max keeps the upper bound from going below zero, which std::clamp requires. In a
// window 200 wide, 200 - 240 gives -40, so the bound becomes 0 and x is 0: a window that is too
// small shows the thumbnail from its top-left.
QPoint clampThumb(QPoint position, QSize window) {
    const QSize thumb = CallVideoThumb::thumbSize;
    return {std::clamp(position.x(), 0, std::max(0, window.width() - thumb.width())),
            std::clamp(position.y(), 0, std::max(0, window.height() - thumb.height()))};
}

CallVideoThumb::CallVideoThumb(CallService &calls, AppState &state, QWidget *parent)
    : QAbstractButton(parent), _calls(calls), _state(state) {
    setObjectName(QStringLiteral("call-thumb"));
    setFixedSize(thumbSize);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The avatar is a guarded pointer because refresh deletes and recreates it, and there is none
    // while no call exists.
    _picture.onFrame = [this] {
        if (_avatar)
            _avatar->setVisible(!_picture.hasFrame());
    };
    connect(this, &QAbstractButton::clicked, &_calls, &CallService::expand);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Runs last because refresh fills the layout created just above.
    refresh();
}

// An 800 by 600 window gives 536, 416. A small window can give negative values, which placeIn
// clamps.
QPoint CallVideoThumb::firstPosition(QSize window) {
    return {window.width() - thumbSize.width() - margin, window.height() - thumbSize.height() - margin};
}

// The clamped result is not written back, so a thumbnail pushed inwards by a shrinking window
// returns to its dragged place when the window grows again.
QPoint CallVideoThumb::placeIn(QSize window) const { return clampThumb(_stored.value_or(firstPosition(window)), window); }

void CallVideoThumb::refresh() {
    QLayout *column = layout();
    while (QLayoutItem *item = column->takeAt(0)) {
        // Stretches have no widget, and deleting null is harmless. Deleting the strip also deletes
        // the name and clock inside it, and the avatar pointer clears itself.
        delete item->widget();
        delete item;
    }
    // Set before the test for a call, so the avatar created below can start hidden when a frame is
    // already there.
    _picture.set(_calls.remoteView(), false);
    if (!_calls.call)
        return;
    const QString title = _state.callTitle(*_calls.call);
    setAccessibleName(l10n::tr(locale(), QStringLiteral("call_banner_video"), {{QStringLiteral("name"), title}}));
    AvatarSpec spec;
    spec.name = title;
    spec.radius = 28;
    spec.userId = _calls.call->peerId;
    auto *avatar = new Avatar(spec, this);
    // Lets presses over the avatar reach the button, which handles both click and drag; the strip
    // does the same.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar->setVisible(!_picture.hasFrame());
    _avatar = avatar;
    auto *middle = static_cast<QVBoxLayout *>(column);
    middle->addStretch();
    middle->addWidget(avatar, 0, Qt::AlignHCenter);
    middle->addStretch();
    auto *strip = new QWidget(this);
    strip->setAttribute(Qt::WA_TransparentForMouseEvents);
    strip->setObjectName(QStringLiteral("call-thumb-strip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 4, 10, 6);
    QFont font = Theme::current().font(TextStyle::bodySmall);
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    auto *name = new ElidedLabel(title, strip);
    name->setFont(font);
    name->setColor(Qt::white);
    row->addWidget(name, 1);
    if (_calls.startedAt) {
        auto *clock = new ElapsedClock(_state.clock(), *_calls.startedAt, strip);
        clock->setFont(font);
        QPalette palette = clock->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        clock->setPalette(palette);
        // Inside a button a label would take the button's text colour.
        clock->setForegroundRole(QPalette::WindowText);
        row->addWidget(clock);
    }
    middle->addWidget(strip);
}

void CallVideoThumb::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    painter.fillPath(shape, callColors::dark);
    painter.setClipPath(shape);
    _picture.paint(painter, rect());
    if (QWidget *strip = findChild<QWidget *>(QStringLiteral("call-thumb-strip")))
        painter.fillRect(strip->geometry(), callColors::overVideo);
    // The outline is centred on the path, so the clip would cut off its outer half. The 1 px inset
    // of the shape leaves room for the 2 px focus outline.
    painter.setClipping(false);
    painter.setPen(QPen(hasFocus() ? Theme::current().color(toolkit::ColorRole::primary) : QColor(255, 255, 255, 60),
                        hasFocus() ? 2 : 1));
    painter.drawPath(shape);
}

void CallVideoThumb::mousePressEvent(QMouseEvent *event) {
    _pressedAt = event->globalPosition().toPoint();
    _dragged = false;
    QAbstractButton::mousePressEvent(event);
}

void CallVideoThumb::mouseMoveEvent(QMouseEvent *event) {
    const QPoint now = event->globalPosition().toPoint();
    const QPoint delta = now - _pressedAt;
    // A shift of 2 across and 1 down totals 3 and can still be a click; 2 and 2 starts a drag.
    if (!_dragged && delta.manhattanLength() < 4)
        return;
    _dragged = true;
    setDown(false);
    // Moving the reference point makes the next delta an increment, as the stored position already
    // holds the earlier ones.
    _pressedAt = now;
    const QSize window = parentWidget() ? parentWidget()->size() : QSize();
    // Each movement adds to the stored position, which the drawing keeps inside the window.
    _stored = _stored.value_or(firstPosition(window)) + delta;
    move(placeIn(window));
}

void CallVideoThumb::mouseReleaseEvent(QMouseEvent *event) {
    // Skipping the base class here keeps the end of a drag from emitting clicked, which would
    // expand the call.
    if (_dragged) {
        _dragged = false;
        setDown(false);
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}
