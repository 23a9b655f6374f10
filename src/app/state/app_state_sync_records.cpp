/*
 * Turns a sync page into typed records in a fixed order: key wraps, conversations, messages,
 * contacts. An exception at any step is stored beside the records gathered so far, so the caller
 * has to look at `failure` itself after using them.
 */
#include "state/app_state_sync_records.h"

#include "api/json_read.h"

JsonNode requiredSyncList(JsonNode page, const char *key, bool object) {
    const JsonNode value = page.find(key);
    if (object ? !value.isObject() : !value.isArray())
        throw FormatException(QStringLiteral("sync"), QString::fromLatin1(key),
                              object ? QStringLiteral("must be an object") : QStringLiteral("must be a list"));
    return value;
}

SyncRecords readSyncRecords(JsonNode page) {
    SyncRecords records;
    try {
        if (!page.isObject())
            throw FormatException(QStringLiteral("sync"), QString(), QStringLiteral("must be an object"));
        // Unlike the three lists below, the wraps are optional: when the value is not a list,
        // reading goes on without them.
        if (const JsonNode wraps = page.find("key_wraps"); wraps.isArray())
            for (const JsonNode wrap : wraps.elements())
                records.wraps.append(wrap.toTree());
        const JsonNode conversations = requiredSyncList(page, "conversations", false);
        records.conversations.reserve(conversations.elements().size());
        for (const JsonNode element : conversations.elements())
            records.conversations.push_back(Conversation::fromJson(element));
        const JsonNode messages = requiredSyncList(page, "messages", false);
        records.messages.reserve(messages.elements().size());
        for (const JsonNode element : messages.elements())
            records.messages.push_back(Message::fromJson(element));
        for (const JsonNode element : requiredSyncList(page, "contacts", false).elements()) {
            UserInfo contact = UserInfo::fromJson(element);
            // Assigning replaces an earlier entry; a plain insert would keep the first record
            // instead.
            records.contacts.insert_or_assign(contact.id, std::move(contact));
        }
    } catch (...) {
        // If the third of five messages throws, `messages` holds two, `conversations` is complete
        // and `contacts` stays empty.
        records.failure = std::current_exception();
    }
    return records;
}
