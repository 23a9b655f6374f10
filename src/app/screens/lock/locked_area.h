#pragma once

#include <QString>

class KitState;

// The locked-chats list and the pages of a locked conversation.
bool inLockedArea(const KitState *state, const QString &path);
