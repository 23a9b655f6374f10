/*
 * Maps swipe actions to their stored names and back, and decides from a message's state and
 * content which actions it can take.
 */
#include "state/swipe_action.h"

#include <array>

namespace {
// Indexed by the enum's value, so the order must match SwipeAction. Changing a text makes names
// already stored unreadable.
constexpr std::array<const char *, 7> names = {"none", "reply", "forward", "delete", "copy", "info", "save"};
}

QString swipeActionName(SwipeAction action) { return QString::fromLatin1(names[std::size_t(action)]); }

std::optional<SwipeAction> swipeActionFromName(const std::optional<QString> &name) {
    if (!name)
        return std::nullopt;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (*name == QLatin1String(names[i]))
            return SwipeAction(i);
    }
    return std::nullopt;
}

bool appliesTo(SwipeAction action, const Message &message) {
    // Checked before the switch, so a deleted message takes no action, whatever content it still
    // has.
    if (message.isDeleted())
        return false;
    const bool sent = message.sendState == SendState::sent;
    switch (action) {
    case SwipeAction::none: return false;
    case SwipeAction::reply: return sent;
    case SwipeAction::forward: return sent && !message.e2eeUnreadable();
    case SwipeAction::delete_: return sent && message.id > 0;
    case SwipeAction::copy: return !message.text.isEmpty();
    case SwipeAction::info: return sent;
    case SwipeAction::save: return !message.attachments.isEmpty();
    }
    return false;
}
