#pragma once

#include "screens/chat/painted/paint_context.h"

class AppState;

// The people of a conversation as its texts name them; names are read from the state when asked.
ChatPeople chatPeople(const AppState &state, qint64 conversationId);
