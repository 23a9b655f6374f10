#pragma once

#include "api/conversation.h"
#include "api/json.h"
#include "api/json_node.h"
#include "api/message.h"
#include "api/user_info.h"

#include <QList>

#include <exception>
#include <map>
#include <vector>

// The records a sync page carries by the thousand, read from its document
// off the event loop; the loop applies them in the page's order. Reading
// stops at the first record that does not read, or at a list that is not
// one: what was read before it is applied, then `failure` is raised, as if
// the page had been read while it was applied.
struct SyncRecords {
    QList<Json> wraps;
    std::vector<Conversation> conversations;
    std::vector<Message> messages;
    std::map<qint64, UserInfo> contacts;  // the later of two records of one contact wins
    std::exception_ptr failure;
};

// Pure: reads nothing but the page, on any thread.
SyncRecords readSyncRecords(JsonNode page);

// The list under the key, or FormatException when the page has none.
JsonNode requiredSyncList(JsonNode page, const char *key, bool object);
