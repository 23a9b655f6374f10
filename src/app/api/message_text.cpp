/*
 * Writes a message and its nested records to a JsonText in a single pass, so the order of the
 * calls is the order of the output. A key call returns the writer, which lets a helper put the
 * value right after its key. Missing values take two forms: some keys are written with null,
 * others are left out together with their value.
 */
#include "api/message_text.h"

#include "api/json_text.h"

namespace {

// The caller has already written the key, so an empty value must still produce null, or the key
// would stand without a value. The string and date helpers below keep the same rule.
void writeOptionalNumber(JsonText &out, const std::optional<qint64> &value) {
    if (value)
        out.number(*value);
    else
        out.null();
}

void writeOptionalString(JsonText &out, const std::optional<QString> &text) {
    if (text)
        out.string(*text);
    else
        out.null();
}

void writeOptionalDate(JsonText &out, const std::optional<QDateTime> &date) {
    if (date)
        out.date(*date);
    else
        out.null();
}

void writeBase64(JsonText &out, const QByteArray &bytes) {
    // The view passed on points into this local array, so it must stay alive until string returns.
    const QByteArray text = bytes.toBase64();
    out.string(std::string_view(text.constData(), std::size_t(text.size())));
}

void writeE2EEPayload(JsonText &out, const E2EEPayload &payload) {
    out.beginObject();
    out.key("epoch").number(payload.epoch);
    out.key("device_id").number(payload.deviceId);
    out.key("version").number(payload.version);
    writeBase64(out.key("ciphertext"), payload.ciphertext);
    writeBase64(out.key("signature"), payload.signature);
    // Here a missing value drops the key as well, so the test comes before the key is written.
    if (payload.migratedBy)
        out.key("migrated_by").number(*payload.migratedBy);
    if (payload.legacyHash)
        writeBase64(out.key("legacy_hash"), *payload.legacyHash);
    out.endObject();
}

void writeAttachment(JsonText &out, const AttachmentRef &attachment) {
    out.beginObject();
    out.key("id").number(attachment.id);
    out.key("name").string(attachment.name);
    out.key("mime").string(attachment.mime);
    out.key("size").number(attachment.size);
    out.key("width").number(attachment.width);
    out.key("height").number(attachment.height);
    out.key("duration_ms").number(attachment.durationMs);
    out.key("thumbnail_id").number(attachment.thumbnailId);
    // An empty waveform leaves out the key instead of writing an empty array. Width, height,
    // duration and thumbnail id are written even when they are 0.
    if (!attachment.wave.isEmpty()) {
        out.key("wave").beginArray();
        for (const int sample : attachment.wave)
            out.number(sample);
        out.endArray();
    }
    if (attachment.key)
        out.key("key").string(*attachment.key);
    if (attachment.thumbnailKey)
        out.key("thumbnail_key").string(*attachment.thumbnailKey);
    out.endObject();
}

void writeReaction(JsonText &out, const Reaction &reaction) {
    out.beginObject();
    out.key("emoji").string(reaction.emoji);
    out.key("user_ids").beginArray();
    for (const qint64 user : reaction.userIds)
        out.number(user);
    out.endArray();
    out.endObject();
}

}  // namespace

// The output has to match Message::toJson byte for byte, so a field added, moved or made optional
// there needs the same change here. The send state, waiting flag, send error and search text are
// not written.
void writeMessage(JsonText &out, const Message &message) {
    out.beginObject();
    out.key("id").number(message.id);
    out.key("conversation_id").number(message.conversationId);
    writeOptionalNumber(out.key("sender_id"), message.senderId);
    writeOptionalString(out.key("client_id"), message.clientId);
    out.key("kind").string(message.kind);
    // For system and alert messages the text is itself a JSON document, yet it goes out as a
    // string and not as a nested object.
    out.key("text").string(message.text.utf8());
    out.key("attachments").beginArray();
    for (const AttachmentRef &attachment : message.attachments)
        writeAttachment(out, attachment);
    out.endArray();
    writeOptionalNumber(out.key("reply_to_id"), message.replyToId());
    out.key("forwarded").boolean(message.forwarded);
    out.key("reactions").beginArray();
    for (const Reaction &reaction : message.reactions)
        writeReaction(out, reaction);
    out.endArray();
    out.key("created_at").date(message.createdAt);
    writeOptionalDate(out.key("edited_at"), message.editedAt());
    writeOptionalDate(out.key("deleted_at"), message.deletedAt());
    writeOptionalDate(out.key("expires_at"), message.expiresAt());
    out.key("seq").number(message.seq);
    // The state is written only beside a payload; a message without one has neither key, whatever
    // its e2eeState holds.
    if (message.e2ee) {
        writeE2EEPayload(out.key("e2ee"), *message.e2ee);
        out.key("e2ee_state").string(e2eeStateName(message.e2eeState));
    }
    // Stands outside the payload test, so it is written even when the message has no sealed
    // content.
    if (message.e2eeLostBy())
        out.key("e2ee_lost_by").number(*message.e2eeLostBy());
    out.endObject();
}
