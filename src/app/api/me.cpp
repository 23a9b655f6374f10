/*
 * Turns the account's JSON into typed members and keeps the object itself beside them. Reading the
 * members is strict: one required key missing or of the wrong type fails the whole account. The
 * getters look into the kept object at each call and fall back to a default or none instead of
 * failing. The setters change only the kept object, so the getters and raw() see the change at
 * once.
 */
#include "api/me.h"

#include "api/json_read.h"

#include <QStringList>

namespace {

// A copy of an object section of the record, or an empty object.
Json section(const Json &raw, const char *key) {
    // The result is a copy: changing it does not change the record until it is put back under its
    // key.
    const Json *value = member(raw, key);
    return value && value->is_object() ? *value : Json::object();
}

// A value as text, the way the record stores it; "null" when missing.
QString storedText(const Json *value) {
    // member() gives nullptr for a JSON null as well, so a missing key and a null give the same
    // text.
    if (!value)
        return QStringLiteral("null");
    if (value->is_string())
        return toQString(value->get_ref<const std::string &>());
    return toQString(value->dump());
}

}  // namespace

std::optional<Restriction> Restriction::maybe(const Json &value, const QDateTime &now) {
    const Json *until = member(value, "until");
    if (!until)
        return std::nullopt;
    const auto date = parseDate(storedText(until));
    // The end itself is outside the restriction: one whose `until` equals `now` is already over.
    if (!date || *date <= now)
        return std::nullopt;
    return Restriction{textValue(member(value, "reason")).value_or(QString()), *date};
}

Me Me::fromJson(const Json &json) {
    const JsonFields fields(json, "Me");
    fields.optionalFlag("private");  // must be a boolean when present
    Me me;
    me.id = fields.strictInt("id");
    me.email = fields.text("email");
    me.username = fields.text("username");
    me.displayName = fields.text("display_name");
    me.status = fields.text("status", QString());
    me.avatarVersion = fields.lenientInt("avatar_version", 0);
    me.role = fields.text("role");
    me.locale = fields.text("locale", QStringLiteral("fr"));
    me.totpEnabled = fields.flag("totp_enabled");
    me.inviteQuota = fields.strictInt("invite_quota", 0);
    me.invitesUsed = fields.strictInt("invites_used", 0);
    // A malformed date here reads as none and does not fail the account.
    me.totpEnabledAt = fields.dateOrNone("totp_enabled_at");
    me.totpLastUsedAt = fields.dateOrNone("totp_last_used_at");
    me.e2eeRequired = fields.flag("e2ee_required");
    me.handsfreePhone = fields.text("handsfree_phone", QString());
    me.handsfreeHidden = fields.flag("handsfree_hidden");
    // Reached only once every check above has passed, and holds the whole object, the keys already
    // copied into members included.
    me._raw = HeldJson(json);
    return me;
}

std::optional<Restriction> Me::restriction(const QDateTime &now) const {
    const Json *value = member(_raw.value(), "restriction");
    return value ? Restriction::maybe(*value, now) : std::nullopt;
}

// True for a plan of any type but null, so a plan that is not a text counts here while plan()
// still answers "standard".
bool Me::hasPlan() const { return member(_raw.value(), "plan") != nullptr; }

QString Me::plan() const { return textValue(member(_raw.value(), "plan")).value_or(QStringLiteral("standard")); }

std::optional<QDateTime> Me::planUntil() const {
    const auto text = textValue(member(_raw.value(), "plan_until"));
    return text ? parseDate(*text) : std::nullopt;
}

// Falls back to the `role` member, which fromJson filled, not to the kept object.
QString Me::staff() const { return textValue(member(_raw.value(), "staff")).value_or(role); }

// Five parts in a fixed order, for example "admin|standard|null|1000|null" with a quota of 1000
// and neither an end date nor a cache limit. The used bytes are left out, so storing a file does
// not change the text.
QString Me::entitlement() const {
    const Json storage = section(_raw.value(), "storage");
    return QStringList{staff(), plan(), storedText(member(_raw.value(), "plan_until")),
                       storedText(member(storage, "quota_bytes")), storedText(member(storage, "cache_max_bytes"))}
        .join(u'|');
}

std::optional<qint64> Me::storagePct() const {
    const Json storage = section(_raw.value(), "storage");
    const auto quota = truncatedInt(member(storage, "quota_bytes"));
    const auto used = truncatedInt(member(storage, "used_bytes"));
    if (!quota || !used || *quota < 0)
        return std::nullopt;
    // A quota of zero counts as full, which also keeps the division below from dividing by zero.
    if (*quota == 0)
        return 100;
    // Computed in 128 bits: used times 100 may not fit in 64.
    __extension__ using Wide = __int128;
    // The division drops the fraction: 2 used of 3 gives 66, and 1500 of 1000 gives 150.
    return qint64(Wide(*used) * 100 / *quota);
}

std::optional<qint64> Me::cacheMaxBytes() const {
    return truncatedInt(member(section(_raw.value(), "storage"), "quota_bytes"));
}

// member() points into the temporary copy of the section, which lives until the end of this
// expression; the pointer must not be kept beyond it.
bool Me::assistantAvailable() const { return isTrue(member(section(_raw.value(), "assistant"), "available")); }

bool Me::assistantAllowed() const { return isTrue(member(section(_raw.value(), "assistant"), "allowed")); }

qint64 Me::termsVersion() const { return truncatedInt(member(_raw.value(), "terms_version")).value_or(0); }

qint64 Me::termsRequired() const { return truncatedInt(member(_raw.value(), "terms_required")).value_or(0); }

bool Me::invitesClosed() const { return isTrue(member(_raw.value(), "invites_closed")); }

bool Me::hideBadge() const { return isTrue(member(_raw.value(), "hide_badge")); }

QString Me::badge() const { return textValue(member(_raw.value(), "badge")).value_or(QString()); }

bool Me::loginEmailCode() const { return isTrue(member(_raw.value(), "login_email_code")); }

// Starts from the present section, so its other keys survive: used_bytes 5 given over {used_bytes
// 3, quota_bytes 10} leaves 5 and 10.
Json Me::setStorage(const Json &values) {
    Json storage = section(_raw.value(), "storage");
    for (const char *key : {"used_bytes", "quota_bytes", "cache_max_bytes"}) {
        // A null reads as absent here, so it cannot erase a stored value.
        if (const Json *value = member(values, key))
            storage[key] = *value;
    }
    // Puts the changed copy back, creating the section when the account had none.
    _raw.value()["storage"] = storage;
    return storage;
}

void Me::setAssistantAvailable(bool available) {
    // Edits a copy of the section and puts it back, so that "allowed" beside it is kept.
    Json assistant = section(_raw.value(), "assistant");
    assistant["available"] = available;
    _raw.value()["assistant"] = assistant;
}
