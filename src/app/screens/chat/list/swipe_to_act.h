#pragma once

#include "state/swipe_action.h"

#include <optional>

// How a bubble follows a sideways drag by finger or pen: past 64 px the
// action of that side is armed and the bubble follows at a third of the
// speed, never beyond 96 px; on release it springs back over 180 ms, and an
// armed action runs at once. A side without an action does not move.
class SwipeToAct {
public:
    static constexpr qreal threshold = 64;
    static constexpr qreal largestShift = 96;
    static constexpr qreal beyondThreshold = 0.35;
    static constexpr int springBackMs = 180;

    SwipeToAct(SwipeAction right, SwipeAction left) : _right(right), _left(left) {}

    // The drawn offset for a drag distance (signed; positive to the right).
    static qreal shiftFor(qreal raw);

    // Whether the bubble can be dragged at all.
    bool enabled() const { return _right != SwipeAction::none || _left != SwipeAction::none; }
    // A drag begins where the bubble is drawn, even while it springs back.
    void start();
    // A horizontal movement; true when it armed the action (the moment for a haptic tick).
    bool update(qreal dx);
    // The release (or a cancel): the triggered action, none unless armed; the spring-back starts from here.
    SwipeAction end();
    // The spring-back at progress t (0..1) of its duration.
    void springBack(qreal t);

    qreal shift() const { return _shift; }
    bool armed() const { return _armed; }

    // The sign of the action on the side the bubble moved to.
    struct Indicator {
        SwipeAction action = SwipeAction::none;
        bool atLeft = true;    // in the space the bubble uncovers
        qreal opacity = 0;
        qreal scale = 0;       // of the 16 px radius circle
        bool armed = false;    // the armed colours
    };
    // None while the bubble rests or moved towards a side without an action.
    std::optional<Indicator> indicator() const;

private:
    SwipeAction _right;
    SwipeAction _left;
    qreal _raw = 0;
    qreal _shift = 0;
    qreal _from = 0;
    bool _armed = false;
};
