/*
 * Turns JSON objects into a storage summary and into records of single stored files. Plain
 * numbers, flags and dates go straight through the field reader, while small helpers walk the
 * nested maps and the text list and check each element. A missing optional map yields an empty
 * one, and an element of the wrong type is reported through fail under the key that holds it.
 */
#include "api/my_storage.h"

#include "api/json_read.h"

namespace {

// "by_kind": kind -> {"bytes": n}.
QMap<QString, qint64> readBytesByKind(const JsonFields &fields) {
    QMap<QString, qint64> bytes;
    if (const Json *kinds = fields.optionalObject("by_kind")) {
        for (const auto &[kind, value] : kinds->items()) {
            if (!value.is_object())
                fields.fail("by_kind", "must hold objects");
            // The nested object gets its own reader, named after its path. An entry without bytes
            // still appears in the map, with 0.
            bytes.insert(toQString(kind), JsonFields(value, "MyStorage.by_kind").lenientInt("bytes", 0));
        }
    }
    return bytes;
}

// "cleanable_by_kind": kind -> n.
QMap<QString, qint64> readCleanableByKind(const JsonFields &fields) {
    QMap<QString, qint64> bytes;
    if (const Json *kinds = fields.optionalObject("cleanable_by_kind")) {
        for (const auto &[kind, value] : kinds->items()) {
            // A null value passes the check and is stored as 0, so {"image": null} gives image the
            // value 0, while a text in its place is reported.
            const auto number = truncatedInt(&value);
            if (!value.is_null() && !number)
                fields.fail("cleanable_by_kind", "must hold numbers");
            bytes.insert(toQString(kind), number.value_or(0));
        }
    }
    return bytes;
}

// Keeps the order of the list and any repeated texts.
QStringList readTexts(const JsonFields &fields, const char *key) {
    QStringList texts;
    for (const Json &value : fields.list(key)) {
        if (!value.is_string())
            fields.fail(key, "must hold texts");
        texts.append(toQString(value.get_ref<const std::string &>()));
    }
    return texts;
}

}  // namespace

MyStorage MyStorage::fromJson(const Json &json) {
    const JsonFields fields(json, "MyStorage");
    // The designated initializers must follow the order in which MyStorage declares its members.
    // The fallback of -1 for quota_bytes, later_bytes and cache_max_bytes keeps a missing number
    // apart from a real 0, while used_bytes and cleanable_bytes fall back to 0.
    MyStorage storage{
        .usedBytes = fields.lenientInt("used_bytes", 0),
        .quotaBytes = fields.lenientInt("quota_bytes", -1),
        .cleanableBytes = fields.lenientInt("cleanable_bytes", 0),
        .laterBytes = fields.lenientInt("later_bytes", -1),
        .minAgeDays = fields.lenientInt("min_age_days", 30),
        .startPct = fields.lenientInt("start_pct", 95),
        .targetPct = fields.lenientInt("target_pct", 80),
        .autoClean = isTrue(fields.find("auto_clean")),
        .autoCleanKinds = readTexts(fields, "auto_clean_kinds"),
        .byKind = readBytesByKind(fields),
        .cleanableByKind = readCleanableByKind(fields),
        .spaceUntil = fields.optionalDate("space_until"),
        .youngUntil = fields.optionalDate("young_until"),
        .cacheMaxBytes = fields.lenientInt("cache_max_bytes", -1),
        .ownQuota = isTrue(fields.find("own_quota")),
    };
    // Without this object the three lastClean members keep the values the initializer above left
    // them with.
    if (const Json *lastClean = fields.optionalObject("last_clean")) {
        const JsonFields last(*lastClean, "MyStorage.last_clean");
        storage.lastCleanFiles = last.lenientInt("files", 0);
        storage.lastCleanBytes = last.lenientInt("bytes", 0);
        storage.lastCleanAt = last.optionalDate("at");
    }
    return storage;
}

StoredFile StoredFile::fromJson(const Json &json) {
    const JsonFields fields(json, "StoredFile");
    // Only category and size name a fallback here; message_id is read as optional, so a file may
    // come without a message.
    return StoredFile{
        .id = fields.lenientInt("id"),
        .conversationId = fields.lenientInt("conversation_id"),
        .messageId = fields.optionalLenientInt("message_id"),
        .category = fields.text("category", QStringLiteral("document")),
        .size = fields.lenientInt("size", 0),
        .createdAt = fields.date("created_at"),
    };
}
