/*
 * Converts the user, contact request and invitation records from the service's JSON, and the first
 * two back into it. A contact request hands its two nested users to the user's own conversion, so
 * a change there changes both forms. The written form is not a full mirror of what is read: a
 * user's presence is dropped, and a few fields are left out when they have nothing to say.
 */
#include "api/user_info.h"

#include "api/json_read.h"

UserInfo UserInfo::fromJson(JsonNode json) {
    const RecordFields fields(json, "UserInfo");
    return UserInfo{
        .id = fields.strictInt("id"),
        .username = fields.text("username", QString()),
        .displayName = fields.text("display_name", QString()),
        .status = fields.text("status", QString()),
        .avatarVersion = fields.lenientInt("avatar_version", 0),
        .isContact = fields.flag("is_contact"),
        .badge = fields.text("badge", QString()),
        .online = fields.optionalFlag("online"),
        .lastSeenAt = fields.optionalDate("last_seen_at"),
    };
}

Json UserInfo::toJson() const {
    Json json = {
        {"id", id},
        {"username", jsonText(username)},
        {"display_name", jsonText(displayName)},
        {"status", jsonText(status)},
        {"avatar_version", avatarVersion},
        {"is_contact", isContact},
    };
    // Left out when empty; fromJson gives a missing badge the same empty string, so the record
    // still compares equal.
    if (!badge.isEmpty())
        json["badge"] = jsonText(badge);
    // Unlike the badge, this key is written even without a value.
    json["last_seen_at"] = jsonOrNull(lastSeenAt);
    return json;
}

ContactRequest ContactRequest::fromJson(const Json &json) {
    const JsonFields fields(json, "ContactRequest");
    return ContactRequest{
        .id = fields.strictInt("id"),
        .from = UserInfo::fromJson(fields.object("from")),
        .to = UserInfo::fromJson(fields.object("to")),
        .status = fields.text("status", QStringLiteral("pending")),
        .lastSentAt = fields.optionalDate("last_sent_at"),
        .archived = fields.flag("archived"),
    };
}

Json ContactRequest::toJson() const {
    Json json = {
        {"id", id},
        {"from", from.toJson()},
        {"to", to.toJson()},
        {"status", jsonText(status)},
        {"last_sent_at", jsonOrNull(lastSentAt)},
    };
    if (archived)
        json["archived"] = true;
    return json;
}

Invitation Invitation::fromJson(const Json &json) {
    const JsonFields fields(json, "Invitation");
    fields.date("expires_at");  // required, though not kept
    // Without resends_left one resend counts as left, as in a fresh record.
    return Invitation{
        .id = fields.strictInt("id"),
        .email = fields.text("email"),
        .status = fields.text("status"),
        .createdAt = fields.date("created_at"),
        .link = fields.optionalText("link"),
        .archived = fields.flag("archived"),
        .resendsLeft = fields.strictInt("resends_left", 1),
    };
}
