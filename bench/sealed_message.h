#pragma once

#include "api/json.h"

#include <string>

// A message as the service keeps it: a short French text sealed for a
// conversation's epoch, with one reaction, as the benchmarks' caches and
// sync pages carry it.
inline Json sealedMessage(qint64 id, qint64 conversationId, qint64 sender) {
    return Json{{"id", id},
                {"conversation_id", conversationId},
                {"sender_id", sender},
                {"client_id", "1767225600000000-" + std::to_string(id * 7919 % 2147483647)},
                {"kind", "text"},
                {"text", "Rendez-vous demain à 9 h devant la gare, je prendrai les billets et le café."},
                {"created_at", "2026-03-01T08:00:00.000Z"},
                {"seq", id},
                {"reactions", Json::array({Json{{"emoji", "👍"}, {"user_ids", Json::array({sender})}}})},
                {"e2ee",
                 Json{{"epoch", 3},
                      {"device_id", 12},
                      {"version", 1},
                      {"ciphertext", std::string(160, 'Q')},
                      {"signature", std::string(88, 'S')}}},
                {"e2ee_state", "open"}};
}
