/*
 * Builds small conversations, messages and a cached account by writing service-style JSON and
 * passing it through the fromJson parsers, so a record holds what parsing would give it.
 * storedAccount reuses conversationJson for its one conversation, while conversationBytes goes the
 * other way and turns messages back into a JSON array of bytes.
 */
#pragma once

#include "api/json.h"
#include "api/message.h"
#include "state/stored_account.h"

#include <QDateTime>

// Small records for state tests, built from the service's JSON.
inline Json conversationJson(qint64 id, qint64 me, qint64 peer) {
    return Json{{"id", id},
                {"kind", "direct"},
                {"e2ee", true},
                {"key_epoch", 1},
                {"created_at", "2026-01-02T10:00:00.000Z"},
                {"members",
                 Json::array({Json{{"user_id", me}, {"display_name", "Alice"}, {"joined_at", "2026-01-02T10:00:00Z"}},
                              Json{{"user_id", peer}, {"display_name", "Bob"}, {"joined_at", "2026-01-02T10:00:00Z"}}})}};
}

inline Message message(qint64 id, qint64 conversationId, const QString &text,
                       std::optional<QDateTime> expiresAt = std::nullopt) {
    // The sender is fixed at 7 and seq repeats the id, so messages made with rising ids also have
    // rising sequence numbers.
    Json json{{"id", id},
              {"conversation_id", conversationId},
              {"sender_id", 7},
              {"kind", "text"},
              {"text", text.toStdString()},
              {"created_at", "2026-03-01T08:00:00.000Z"},
              {"seq", id}};
    // Without an expiry the key is left out rather than written as null.
    if (expiresAt)
        json["expires_at"] = expiresAt->toUTC().toString(Qt::ISODateWithMs).toStdString();
    return Message::fromJson(json);
}

inline QByteArray conversationBytes(const QList<Message> &messages) {
    Json list = Json::array();
    for (const Message &m : messages)
        list.push_back(m.toJson());
    return dumpJson(list);
}

// A cached account with one conversation and one contact.
inline StoredAccount storedAccount(const Json &me, qint64 peer) {
    StoredAccount stored;
    stored.me = Me::fromJson(me);
    // me is parsed first because its id becomes the first member of conversation 11.
    const Conversation conversation = Conversation::fromJson(conversationJson(11, stored.me->id, peer));
    stored.conversations.insert({conversation.id, conversation});
    stored.contacts.insert({peer, UserInfo::fromJson(Json{{"id", peer}, {"username", "bob"}, {"display_name", "Bob"}})});
    stored.cursor = 42;
    return stored;
}
