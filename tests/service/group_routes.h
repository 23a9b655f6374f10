#pragma once

#include "conversation_routes.h"

// Refuses unless the caller is an active owner or admin of the group
// (403 "not_admin"); any other kind of conversation has no administrators.
void requireGroupAdmin(const ConversationStore::Record &record, qint64 userId);

// Tells every active member of the group (and `alsoTell`, a member just
// removed) of its new state with a "conversation" event, and answers that state.
ServiceResponse announceGroup(LoopbackService &service, const ConversationStore::Record &record,
                              std::optional<qint64> alsoTell = std::nullopt);
