#include "api/message.h"

#include "api/json_read.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char *, 5> e2eeStateNames = {"none", "open", "pending", "failed", "lost"};

QList<int> readWave(JsonNode value) {
    const JsonNode::Elements samples = value.elements();
    QList<int> wave;
    wave.reserve(qsizetype(samples.size()));
    for (const JsonNode sample : samples) {
        if (const auto number = sample.truncated())
            wave.append(int(std::clamp<qint64>(*number, 0, 31)));
    }
    return wave;
}

// The text of a message: a JSON string, or a JSON document that a "system" or
// "alert" message may carry in place of its text.
QString readMessageText(const RecordFields &fields) {
    const JsonNode value = fields.at("text");
    if (value.isObject() || value.isArray())
        return toQString(value.dump());
    return fields.text("text", QString());
}

// Message kinds and reaction emoji are a handful of texts repeated across
// every message: each thread keeps one copy of each (the copies handed out
// share it), up to a bound that odd texts from peers cannot push further.
QString shared(QString text) {
    constexpr qsizetype bound = 256;
    thread_local QHash<QString, QString> texts;
    if (const auto found = texts.constFind(text); found != texts.cend())
        return *found;
    if (texts.size() < bound)
        texts.insert(text, text);
    return text;
}

}  // namespace

QString e2eeStateName(E2EEState state) {
    return QString::fromLatin1(e2eeStateNames[std::size_t(state)]);
}

std::optional<E2EEState> e2eeStateFromName(const QString &name) {
    for (std::size_t i = 0; i < e2eeStateNames.size(); ++i) {
        if (name == QLatin1String(e2eeStateNames[i]))
            return E2EEState(i);
    }
    return std::nullopt;
}

E2EEPayload E2EEPayload::fromJson(JsonNode json) {
    const RecordFields fields(json, "E2EEPayload");
    return E2EEPayload{
        .epoch = fields.lenientInt("epoch"),
        .deviceId = fields.lenientInt("device_id"),
        .version = fields.lenientInt("version", 0),
        .ciphertext = fields.base64("ciphertext"),
        .signature = fields.base64("signature"),
        .migratedBy = fields.optionalLenientInt("migrated_by"),
        .legacyHash = fields.optionalBase64("legacy_hash"),
    };
}

Json E2EEPayload::toJson() const {
    Json json = {
        {"epoch", epoch},
        {"device_id", deviceId},
        {"version", version},
        {"ciphertext", ciphertext.toBase64().toStdString()},
        {"signature", signature.toBase64().toStdString()},
    };
    if (migratedBy)
        json["migrated_by"] = *migratedBy;
    if (legacyHash)
        json["legacy_hash"] = legacyHash->toBase64().toStdString();
    return json;
}

AttachmentRef AttachmentRef::fromJson(JsonNode json) {
    const RecordFields fields(json, "AttachmentRef");
    return AttachmentRef{
        .id = fields.strictInt("id"),
        .name = fields.text("name", QStringLiteral("fichier")),
        .mime = fields.text("mime", QStringLiteral("application/octet-stream")),
        .size = fields.lenientInt("size", 0),
        .width = fields.lenientInt("width", 0),
        .height = fields.lenientInt("height", 0),
        .durationMs = fields.lenientInt("duration_ms", 0),
        .thumbnailId = fields.lenientInt("thumbnail_id", 0),
        .wave = readWave(fields.at("wave")),
        .key = fields.optionalText("key"),
        .thumbnailKey = fields.optionalText("thumbnail_key"),
    };
}

Json AttachmentRef::toJson() const {
    Json json = {
        {"id", id},
        {"name", jsonText(name)},
        {"mime", jsonText(mime)},
        {"size", size},
        {"width", width},
        {"height", height},
        {"duration_ms", durationMs},
        {"thumbnail_id", thumbnailId},
    };
    if (!wave.isEmpty())
        json["wave"] = std::vector<int>(wave.begin(), wave.end());
    if (key)
        json["key"] = jsonText(*key);
    if (thumbnailKey)
        json["thumbnail_key"] = jsonText(*thumbnailKey);
    return json;
}

Reaction Reaction::fromJson(JsonNode json) {
    const RecordFields fields(json, "Reaction");
    Reaction reaction{.emoji = shared(fields.text("emoji"))};
    const JsonNode::Elements users = fields.elements("user_ids");
    reaction.userIds.reserve(qsizetype(users.size()));
    for (const JsonNode user : users) {
        const auto id = user.truncated();
        if (!id)
            fields.fail("user_ids", "must hold numbers");
        reaction.userIds.append(*id);
    }
    return reaction;
}

Json Reaction::toJson() const {
    return {{"emoji", jsonText(emoji)}, {"user_ids", std::vector<qint64>(userIds.begin(), userIds.end())}};
}

Message Message::fromJson(JsonNode json) {
    const RecordFields fields(json, "Message");
    Message message;
    message.id = fields.strictInt("id");
    message.conversationId = fields.strictInt("conversation_id");
    message.senderId = fields.optionalLenientInt("sender_id");
    message.clientId = fields.optionalText("client_id");
    message.kind = shared(fields.text("kind"));
    message.text = readMessageText(fields);
    message.attachments = fields.records<AttachmentRef>("attachments");
    message.replyToId = fields.optionalLenientInt("reply_to_id");
    message.forwarded = fields.flag("forwarded");
    message.reactions = fields.records<Reaction>("reactions");
    message.createdAt = fields.date("created_at");
    message.editedAt = fields.optionalDate("edited_at");
    message.deletedAt = fields.optionalDate("deleted_at");
    message.expiresAt = fields.optionalDate("expires_at");
    message.seq = fields.lenientInt("seq", 0);
    if (const JsonNode payload = fields.at("e2ee")) {
        message.e2ee = E2EEPayload::fromJson(payload);
        const JsonNode stateName = fields.at("e2ee_state");
        message.e2eeState = stateName.isString()
                                ? e2eeStateFromName(QString::fromUtf8(QByteArrayView(stateName.text()))).value_or(E2EEState::pending)
                                : E2EEState::pending;
    }
    message.e2eeLostBy = fields.optionalLenientInt("e2ee_lost_by");
    return message;
}

Json Message::toJson() const {
    Json json = {
        {"id", id},
        {"conversation_id", conversationId},
        {"sender_id", jsonOrNull(senderId)},
        {"client_id", jsonOrNull(clientId)},
        {"kind", jsonText(kind)},
        {"text", jsonText(text)},
        {"attachments", Json::array()},
        {"reply_to_id", jsonOrNull(replyToId)},
        {"forwarded", forwarded},
        {"reactions", Json::array()},
        {"created_at", jsonDate(createdAt)},
        {"edited_at", jsonOrNull(editedAt)},
        {"deleted_at", jsonOrNull(deletedAt)},
        {"expires_at", jsonOrNull(expiresAt)},
        {"seq", seq},
    };
    for (const AttachmentRef &attachment : attachments)
        json["attachments"].push_back(attachment.toJson());
    for (const Reaction &reaction : reactions)
        json["reactions"].push_back(reaction.toJson());
    if (e2ee) {
        json["e2ee"] = e2ee->toJson();
        json["e2ee_state"] = e2eeStateName(e2eeState).toStdString();
    }
    if (e2eeLostBy)
        json["e2ee_lost_by"] = *e2eeLostBy;
    return json;
}

Message Message::withContent(E2EEState state, QList<AttachmentRef> newAttachments, QString newText,
                             std::optional<qint64> lostBy) const {
    Message copy = *this;
    copy.e2eeState = state;
    copy.attachments = std::move(newAttachments);
    copy.text = std::move(newText);
    copy.e2eeLostBy = state == E2EEState::lost ? lostBy : std::nullopt;
    copy.sendError = nullptr;
    copy.waiting = false;
    return copy;
}

std::optional<AdminAlert> Message::alert(const QString &language) const {
    return isAlert() ? AdminAlert::parse(text, language) : std::nullopt;
}
