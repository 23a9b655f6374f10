/*
 * Answers each privacy question straight from the JSON object held in _raw, with nothing parsed
 * ahead or cached. Flags go through storedFlag, while numbers, texts and lists go through the
 * readers of json_read.h. A missing or mistyped entry reads as no choice, which each method turns
 * into its own default.
 */
#include "api/privacy_choices.h"

#include "api/json_read.h"

namespace {

// Only a JSON boolean counts: a stored 0 or "false" reads as nothing, like an absent key.
std::optional<bool> storedFlag(const Json &raw, const char *key) {
    const Json *value = member(raw, key);
    return value && value->is_boolean() ? std::optional<bool>(value->get<bool>()) : std::nullopt;
}

// An empty optional differs from false, so absent gives true, true gives true, and only a stored
// false gives false.
bool notFalse(const Json &raw, const char *key) { return storedFlag(raw, key) != false; }

}  // namespace

PrivacyChoices::PrivacyChoices() = default;

PrivacyChoices::PrivacyChoices(Json object) : _raw(object.is_object() ? HeldJson(std::move(object)) : HeldJson()) {}

bool PrivacyChoices::typing() const { return notFalse(_raw.value(), "typing"); }

bool PrivacyChoices::readReceipts() const { return notFalse(_raw.value(), "read_receipts"); }

std::optional<bool> PrivacyChoices::keepArchived() const { return storedFlag(_raw.value(), "keep_archived"); }

std::optional<bool> PrivacyChoices::loginAlert() const { return storedFlag(_raw.value(), "login_alert"); }

qint64 PrivacyChoices::defaultEphemeral() const {
    return truncatedInt(member(_raw.value(), "default_ephemeral")).value_or(0);
}

// Reads the array at except, then key. Entries that truncatedInt cannot read are skipped, and
// duplicates fall together in the set.
QSet<qint64> PrivacyChoices::except(const QString &key) const {
    QSet<qint64> users;
    const Json *lists = member(_raw.value(), "except");
    const Json *listed = lists ? member(*lists, key.toStdString().c_str()) : nullptr;
    if (listed && listed->is_array()) {
        for (const Json &user : *listed) {
            if (const auto id = truncatedInt(&user))
                users.insert(*id);
        }
    }
    return users;
}

// A stored text is returned as it is, without a check against audienceChoices. With none stored,
// "photo" gives "groups", and an unknown key gives an empty string.
QString PrivacyChoices::audience(const QString &key) const {
    if (const auto chosen = textValue(member(_raw.value(), key.toStdString().c_str())))
        return *chosen;
    return audienceChoices(key).value(0);
}

QStringList PrivacyChoices::audienceChoices(const QString &key) {
    // Built once, at the first call. The order matters: audience() takes the first entry as the
    // default.
    static const QHash<QString, QStringList> choices = {
        {QStringLiteral("last_seen"), {QStringLiteral("contacts"), QStringLiteral("except"), QStringLiteral("nobody")}},
        {QStringLiteral("online"), {QStringLiteral("contacts"), QStringLiteral("last_seen")}},
        {QStringLiteral("photo"),
         {QStringLiteral("groups"), QStringLiteral("contacts"), QStringLiteral("except"), QStringLiteral("nobody")}},
        {QStringLiteral("status"),
         {QStringLiteral("groups"), QStringLiteral("contacts"), QStringLiteral("except"), QStringLiteral("nobody")}},
        {QStringLiteral("groups"), {QStringLiteral("contacts"), QStringLiteral("except"), QStringLiteral("nobody")}},
        {QStringLiteral("calls"), {QStringLiteral("contacts"), QStringLiteral("except"), QStringLiteral("nobody")}},
    };
    return choices.value(key);
}
