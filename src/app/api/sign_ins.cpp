/*
 * Builds session and passkey records from JSON objects, reading fields through JsonFields under
 * the record's name. A session keeps its location texts for all languages received, and the choice
 * of one is made later, on each lookup.
 */
#include "api/sign_ins.h"

#include "api/json_read.h"

SessionInfo SessionInfo::fromJson(const Json &json) {
    const JsonFields fields(json, "SessionInfo");
    SessionInfo session{
        .id = fields.strictInt("id"),
        .deviceName = fields.text("device_name", QString()),
        .platform = fields.text("platform", QString()),
        .lastUsedAt = fields.date("last_used_at"),
        .createdAt = fields.optionalDate("created_at"),
        .current = fields.flag("current"),
        .clientVersion = fields.text("client_version", QString()),
        .deviceModel = fields.text("device_model", QString()),
        .deviceOs = fields.text("device_os", QString()),
        .clientBuild = fields.strictInt("client_build", 0),
    };
    if (const Json *location = fields.optionalObject("location")) {
        for (const auto &[language, text] : location->items()) {
            // An entry that is not a string is skipped, so it costs one language and not the whole
            // session.
            if (text.is_string())
                session.locationByLanguage.insert(toQString(language), toQString(text.get<std::string>()));
        }
    }
    return session;
}

QString SessionInfo::location(const QString &language) const {
    // With "en" and "de" stored, "fr" yields the English text. A language stored with an empty
    // text yields that empty text, because the fallback applies to missing keys only.
    return locationByLanguage.value(language, locationByLanguage.value(QStringLiteral("en")));
}

PasskeyInfo PasskeyInfo::fromJson(const Json &json) {
    const JsonFields fields(json, "PasskeyInfo");
    fields.optionalText("platform");  // must be a text when present
    return PasskeyInfo{
        .id = fields.strictInt("id"),
        .name = fields.text("name", QString()),
        .synced = fields.flag("synced"),
        .unlocks = fields.flag("unlocks"),
        .createdAt = fields.date("created_at"),
        .lastUsedAt = fields.dateOrNone("last_used_at"),
    };
}
