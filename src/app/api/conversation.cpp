/*
 * Converts members and conversations from JSON to records and back, and works out who takes part
 * in a conversation and which title to show. Reading and writing use the same keys, and a
 * conversation hands its member list to the member's own conversion in both directions. The
 * look-ups return copies, so changing a result leaves the conversation as it was.
 */
#include "api/conversation.h"

#include "api/current_language.h"
#include "api/json_read.h"

#include <algorithm>

// The fallback given for the role repeats the struct's own default, so the two need to change
// together.
Member Member::fromJson(JsonNode json) {
    const RecordFields fields(json, "Member");
    return Member{
        .userId = fields.strictInt("user_id"),
        .username = fields.text("username", QString()),
        .displayName = fields.text("display_name", QString()),
        .avatarVersion = fields.lenientInt("avatar_version", 0),
        .clearedMessageId = fields.lenientInt("cleared_message_id", 0),
        .role = fields.text("role", QStringLiteral("member")),
        .badge = fields.text("badge", QString()),
        .joinedAt = fields.date("joined_at"),
        .leftAt = fields.optionalDate("left_at"),
        .lastReadMessageId = fields.optionalLenientInt("last_read_message_id"),
        .lastDeliveredMessageId = fields.optionalLenientInt("last_delivered_message_id"),
    };
}

Json Member::toJson() const {
    Json json = {
        {"user_id", userId},
        {"username", jsonText(username)},
        {"display_name", jsonText(displayName)},
        {"avatar_version", avatarVersion},
        {"cleared_message_id", clearedMessageId},
        {"role", jsonText(role)},
    };
    // An empty badge is left out of the JSON altogether; reading passes an empty string as the
    // fallback for a missing one.
    if (!badge.isEmpty())
        json["badge"] = jsonText(badge);
    json["joined_at"] = jsonDate(joinedAt);
    json["left_at"] = jsonOrNull(leftAt);
    json["last_read_message_id"] = jsonOrNull(lastReadMessageId);
    json["last_delivered_message_id"] = jsonOrNull(lastDeliveredMessageId);
    return json;
}

Conversation Conversation::fromJson(JsonNode json) {
    const RecordFields fields(json, "Conversation");
    return Conversation{
        .id = fields.strictInt("id"),
        .kind = fields.text("kind"),
        .title = fields.text("title", QString()),
        .description = fields.text("description", QString()),
        .avatarVersion = fields.lenientInt("avatar_version", 0),
        .ephemeralSeconds = fields.lenientInt("ephemeral_seconds", 0),
        .e2ee = fields.flag("e2ee"),
        .keyEpoch = fields.lenientInt("key_epoch", 0),
        .createdAt = fields.date("created_at"),
        .members = fields.records<Member>("members"),
    };
}

Json Conversation::toJson() const {
    Json json = {
        {"id", id},
        {"kind", jsonText(kind)},
        {"title", jsonText(title)},
        {"description", jsonText(description)},
        {"avatar_version", avatarVersion},
        {"ephemeral_seconds", ephemeralSeconds},
        {"e2ee", e2ee},
        {"key_epoch", keyEpoch},
        {"created_at", jsonDate(createdAt)},
        {"members", Json::array()},
    };
    // The array is already there, so a conversation without members still writes an empty list.
    for (const Member &m : members)
        json["members"].push_back(m.toJson());
    return json;
}

std::optional<Member> Conversation::member(qint64 userId) const {
    const auto found = std::ranges::find(members, userId, &Member::userId);
    return found == members.end() ? std::nullopt : std::optional<Member>(*found);
}

// List order decides when several others are present: with members 7, 9 and 12 and myId 7, the
// result is 9, even if 9 has left.
std::optional<Member> Conversation::other(qint64 myId) const {
    const auto found = std::ranges::find_if(members, [myId](const Member &m) { return m.userId != myId; });
    return found == members.end() ? std::nullopt : std::optional<Member>(*found);
}

QList<Member> Conversation::activeMembers() const {
    QList<Member> active;
    // Only the presence of a leaving date counts; it is not compared with the current time.
    std::ranges::copy_if(members, std::back_inserter(active), [](const Member &m) { return !m.leftAt; });
    return active;
}

// The kind is tested for system, then group; any other value, even an unknown one, is treated as a
// direct conversation.
QString Conversation::displayTitle(qint64 myId) const {
    if (isSystem()) {
        // The code is compared whole, so a value such as "fr_FR" matches none of the cases and the
        // stored title is shown.
        const QString language = currentLanguage();
        if (language == QLatin1String("fr"))
            return QStringLiteral("Velmora · Système");
        if (language == QLatin1String("en") || language == QLatin1String("de"))
            return QStringLiteral("Velmora · System");
        if (language == QLatin1String("it"))
            return QStringLiteral("Velmora · Sistema");
        return title;
    }
    if (isGroup())
        return title;
    const auto peer = other(myId);
    // The question mark stands in only for a missing peer; a peer with an empty display name gives
    // an empty title.
    return peer ? peer->displayName : QStringLiteral("?");
}
