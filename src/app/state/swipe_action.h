#pragma once

#include "api/message.h"

#include <QString>

#include <optional>

// What swiping a message bubble does; stored by name.
enum class SwipeAction { none, reply, forward, delete_, copy, info, save };

QString swipeActionName(SwipeAction action);
// The action with exactly that name, or none (the caller then uses its default).
std::optional<SwipeAction> swipeActionFromName(const std::optional<QString> &name);
// Whether the action makes sense for the message.
bool appliesTo(SwipeAction action, const Message &message);
