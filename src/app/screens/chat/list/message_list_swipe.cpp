// The message list's swipe: a finger or a pen drags a bubble sideways to run the action of that side.
#include "screens/chat/list/message_list_view.h"

#include "screens/chat/list/message_row.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"

#include <QInputDevice>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QVariantAnimation>

#include <chrono>
#include <cmath>
#include <utility>

using toolkit::ColorRole;

namespace {

QString swipeIcon(SwipeAction action) {
    switch (action) {
    case SwipeAction::reply: return QStringLiteral("reply");
    case SwipeAction::forward: return QStringLiteral("forward");
    case SwipeAction::delete_: return QStringLiteral("delete_outline");
    case SwipeAction::copy: return QStringLiteral("content_copy");
    case SwipeAction::info: return QStringLiteral("info_outline");
    case SwipeAction::save: return QStringLiteral("download");
    case SwipeAction::none: break;
    }
    return {};
}

// Qt passes touch and pen input on as mouse events that keep their own device, so the device type
// tells them apart. An event without a device counts as a mouse and starts no swipe.
bool swipes(const QMouseEvent &event) {
    using Type = QInputDevice::DeviceType;
    const Type type = event.pointingDevice() ? event.pointingDevice()->type() : Type::Mouse;
    return type == Type::TouchScreen || type == Type::Stylus || type == Type::Airbrush;
}

// Sideways movement beyond this starts a swipe, unless the finger moved more up or down.
constexpr int slop = 8;

} // namespace

// Prepares a swipe on press; swipeMove decides later whether the movement is sideways enough to
// start it. The old swipe is taken out first, so each early return leaves none behind.
void MessageListView::swipeFrom(const QMouseEvent &event) {
    // A spring-back still running would keep moving the bubble under the new finger when both
    // belong to the same row.
    if (_swipeBack)
        _swipeBack->stop();
    std::optional<Swipe> before = std::exchange(_swipe, std::nullopt);
    const QPoint at = event.position().toPoint();
    const qsizetype row = swipes(event) ? rowAtPoint(at) : -1;
    if (row < 0) {
        viewport()->update();
        return;
    }
    const Message &message = messageAt(row);
    // A side whose action does not apply to this message becomes none, so each side is judged on
    // its own.
    const auto side = [&message](SwipeAction action) { return appliesTo(action, message) ? action : SwipeAction::none; };
    SwipeToAct act(side(_state.swipeRight()), side(_state.swipeLeft()));
    if (message.isSystem() || message.isAlert() || !act.enabled()) {
        viewport()->update();
        return;
    }
    // A drag that begins while the same bubble springs back takes over from where it is drawn.
    if (before && before->key == _rows[row].key)
        act = before->act;
    _swipe = Swipe{_rows[row].key, message.id, act, at, false};
    viewport()->update();
}

bool MessageListView::swipeMove(const QMouseEvent &event) {
    if (!_swipe || !swipes(event))
        return false;
    const QPoint at = event.position().toPoint();
    const QPoint moved = at - _swipe->last;
    if (!_swipe->dragging) {
        // Up or down wins a tie: a move of (10, 10) drops the swipe until the next press, while
        // (10, 9) starts it. Until then the reference point stays at the press, so small slow
        // steps add up.
        if (std::abs(moved.y()) > slop && std::abs(moved.y()) >= std::abs(moved.x())) {
            _swipe.reset();
            return false;
        }
        if (std::abs(moved.x()) <= slop)
            return false;
        _swipe->dragging = true;
        _swipe->act.start();
        // From here on the touch is a drag, so neither the long press menu nor a tap on release
        // may follow.
        _longPress.cancel();
        _pressed = false;
    }
    // The first update carries the whole way since the press, later ones the step since the
    // previous event.
    _swipe->act.update(moved.x());
    _swipe->last = at;
    viewport()->update();
    return true;
}

bool MessageListView::swipeRelease() {
    if (!_swipe || !_swipe->dragging)
        return false;
    _swipe->dragging = false;
    const SwipeAction triggered = _swipe->act.end();
    const QString key = _swipe->key;
    _swipeBack = toolkit::motion::animate(this, 0.0, 1.0, std::chrono::milliseconds(SwipeToAct::springBackMs),
                                          [this, key](const QVariant &t) {
                                              // A press during the animation may have put another
                                              // row's swipe here, which this one must not move.
                                              if (!_swipe || _swipe->key != key)
                                                  return;
                                              _swipe->act.springBack(t.toReal());
                                              viewport()->update();
                                          });
    // Without a running animation nothing would bring the bubble back, so it goes to its end
    // position at once.
    if (!_swipeBack)
        _swipe->act.springBack(1);
    viewport()->update();
    if (triggered != SwipeAction::none)
        Q_EMIT swipeTriggered(_swipe->messageId, triggered);
    return true;
}

void MessageListView::paintSwipeSign(QPainter &painter, const QRect &row) const {
    const std::optional<SwipeToAct::Indicator> sign = _swipe ? _swipe->act.indicator() : std::nullopt;
    if (!sign)
        return;
    const toolkit::Theme &theme = toolkit::Theme::current();
    const qreal radius = 16 * sign->scale;
    // The centre stays put while the sign grows: 12 pixels of margin plus the full radius of 16.
    // In a row from 0 to 399 that is x = 28 on the left and 371 on the right.
    const QPointF centre(sign->atLeft ? row.left() + 12 + 16 : row.right() - 12 - 16, row.center().y());
    painter.save();
    painter.setOpacity(sign->opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.color(sign->armed ? ColorRole::primary : ColorRole::surfaceContainerHighest));
    painter.drawEllipse(centre, radius, radius);
    const qreal icon = 18 * sign->scale;
    toolkit::paintIcon(painter, QRectF(centre.x() - icon / 2, centre.y() - icon / 2, icon, icon), swipeIcon(sign->action),
                       theme.color(sign->armed ? ColorRole::onPrimary : ColorRole::onSurfaceVariant));
    painter.restore();
}
