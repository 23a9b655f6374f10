/*
 * Maps a swipe action to the name of its icon and to the key of its label, for the pages that show
 * it.
 */
#include "screens/settings/chats/swipe_labels.h"

QString swipeActionIcon(SwipeAction action) {
    // There is no default case, so compilers that check enum switches can warn about an action not
    // handled here. A value outside the cases gives an empty string.
    switch (action) {
    case SwipeAction::none: return QStringLiteral("block");
    case SwipeAction::reply: return QStringLiteral("reply");
    case SwipeAction::forward: return QStringLiteral("forward");
    case SwipeAction::delete_: return QStringLiteral("delete_outline");
    case SwipeAction::copy: return QStringLiteral("content_copy");
    case SwipeAction::info: return QStringLiteral("info_outline");
    case SwipeAction::save: return QStringLiteral("download");
    }
    return {};
}

// Returns a key, not a text; the caller translates it.
QString swipeActionLabelKey(SwipeAction action) {
    switch (action) {
    case SwipeAction::none: return QStringLiteral("swipe_none");
    case SwipeAction::reply: return QStringLiteral("reply");
    case SwipeAction::forward: return QStringLiteral("forward");
    case SwipeAction::delete_: return QStringLiteral("delete");
    case SwipeAction::copy: return QStringLiteral("copy");
    case SwipeAction::info: return QStringLiteral("message_info");
    case SwipeAction::save: return QStringLiteral("swipe_save");
    }
    return {};
}
