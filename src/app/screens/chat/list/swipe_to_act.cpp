/*
 * Turns a raw drag distance into a damped, signed offset and remembers whether a release would
 * trigger an action. The calls run start, update for each movement, end, then springBack with
 * growing progress. The raw distance decides arming and direction, while the damped one is what
 * gets drawn.
 */
#include "screens/chat/list/swipe_to_act.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cmath>

qreal SwipeToAct::shiftFor(qreal raw) {
    qreal distance = std::abs(raw);
    // A drag of 100 is drawn at 64 + 36 * 0.35 = 76.6; the cap of 96 is reached at about 155.
    if (distance > threshold)
        distance = std::min(largestShift, threshold + (distance - threshold) * beyondThreshold);
    return raw < 0 ? -distance : distance;
}

void SwipeToAct::start() { _raw = _shift; }

bool SwipeToAct::update(qreal dx) {
    qreal x = _raw + dx;
    if ((x > 0 && _right == SwipeAction::none) || (x < 0 && _left == SwipeAction::none))
        x = 0;
    const bool armed = std::abs(x) >= threshold;
    const bool armedNow = armed && !_armed;
    _raw = x;
    _shift = shiftFor(x);
    _armed = armed;
    return armedNow;
}

SwipeAction SwipeToAct::end() {
    // Read before the two resets below, which would otherwise lose the side and the armed state.
    const SwipeAction triggered = _armed ? (_raw > 0 ? _right : _left) : SwipeAction::none;
    _armed = false;
    _raw = 0;
    _from = _shift;
    return triggered;
}

void SwipeToAct::springBack(qreal t) {
    // The standard ease-out: a cubic from (0, 0) through (0.58, 1) to (1, 1).
    static const QEasingCurve easeOut = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }();
    _shift = _from * (1 - easeOut.valueForProgress(std::clamp<qreal>(t, 0, 1)));
}

std::optional<SwipeToAct::Indicator> SwipeToAct::indicator() const {
    const SwipeAction action = _shift > 0 ? _right : _left;
    if (_shift == 0 || action == SwipeAction::none)
        return std::nullopt;
    const qreal progress = std::clamp<qreal>(std::abs(_shift) / threshold, 0, 1);
    return Indicator{action, _shift > 0, progress, _armed ? 1.0 : 0.6 + 0.3 * progress, _armed};
}
