#pragma once

#include "state/swipe_action.h"

#include <QString>

// The icon and the translation key of a swipe action's label.
QString swipeActionIcon(SwipeAction action);
QString swipeActionLabelKey(SwipeAction action);
