#pragma once

#include "conversation_routes.h"

// Refuses unless the caller is an active owner or admin of the group
// (403 "not_admin"); any other kind of conversation has no administrators.
void requireGroupAdmin(const ConversationStore::Record &record, qint64 userId);
