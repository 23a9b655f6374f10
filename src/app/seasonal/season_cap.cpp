/*
 * Makes a snow cap for a view, sets it from the current winter state, and attaches a watch that
 * switches it afterwards.
 */
#include "seasonal/season_cap.h"

#include "seasonal/snow_cap.h"
#include "seasonal/winter_look.h"
#include "toolkit/accessibility.h"

namespace seasonal {

SnowCap *capInSeason(QWidget *view, int seed, double depth, double sideInset) {
    auto *cap = new SnowCap(view, seed, depth, sideInset);
    toolkit::hideFromAccessibility(cap);
    cap->setOn(winterOn(view));
    new WinterWatch(cap, [cap](bool on) { cap->setOn(on); });
    return cap;
}

} // namespace seasonal
