#include "api/message.h"

#include "api/base64.h"
#include "api/json_read.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

constexpr std::array<const char *, 5> e2eeStateNames = {"none", "open", "pending", "failed", "lost"};

// The keys each record reads, in the order of its enumeration (and of the
// fields as a message is written).
enum class PayloadKey { epoch, deviceId, version, ciphertext, signature, migratedBy, legacyHash };
constexpr std::array<std::string_view, 7> payloadKeys = {
    "epoch", "device_id", "version", "ciphertext", "signature", "migrated_by", "legacy_hash"};

enum class AttachmentKey { id, name, mime, size, width, height, durationMs, thumbnailId, wave, key, thumbnailKey };
constexpr std::array<std::string_view, 11> attachmentKeys = {
    "id", "name", "mime", "size", "width", "height", "duration_ms", "thumbnail_id", "wave", "key", "thumbnail_key"};

enum class ReactionKey { emoji, userIds };
constexpr std::array<std::string_view, 2> reactionKeys = {"emoji", "user_ids"};

enum class MessageKey {
    id, conversationId, senderId, clientId, kind, text, attachments, replyToId, forwarded, reactions,
    createdAt, editedAt, deletedAt, expiresAt, seq, e2ee, e2eeState, e2eeLostBy,
};
constexpr std::array<std::string_view, 18> messageKeys = {
    "id", "conversation_id", "sender_id", "client_id", "kind", "text", "attachments", "reply_to_id", "forwarded",
    "reactions", "created_at", "edited_at", "deleted_at", "expires_at", "seq", "e2ee", "e2ee_state", "e2ee_lost_by"};

static_assert(payloadKeys.size() == std::size_t(PayloadKey::legacyHash) + 1);
static_assert(attachmentKeys.size() == std::size_t(AttachmentKey::thumbnailKey) + 1);
static_assert(reactionKeys.size() == std::size_t(ReactionKey::userIds) + 1);
static_assert(messageKeys.size() == std::size_t(MessageKey::e2eeLostBy) + 1);

// The state with that name (UTF-8, as the JSON holds it), or none.
std::optional<E2EEState> e2eeStateNamed(std::string_view name) {
    for (std::size_t i = 0; i < e2eeStateNames.size(); ++i) {
        if (name == e2eeStateNames[i])
            return E2EEState(i);
    }
    return std::nullopt;
}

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
Utf8Text readMessageText(const RecordFields &fields) {
    const JsonNode value = fields.at(MessageKey::text);
    if (value.isObject() || value.isArray())
        return Utf8Text::fromUtf8(value.dump());
    if (value && !value.isString())
        return Utf8Text(fields.text(MessageKey::text));  // fails naming the key
    return value ? Utf8Text::fromUtf8(value.text()) : Utf8Text();
}

struct Utf8Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Reaction emoji are a handful of texts repeated across every message: each thread keeps one copy of each (the copies handed out
// share it), found by its UTF-8 without converting it again, up to a bound
// that odd texts from peers cannot push further.
QString shared(std::string_view utf8) {
    constexpr std::size_t bound = 256;
    thread_local std::unordered_map<std::string, QString, Utf8Hash, std::equal_to<>> texts;
    if (const auto found = texts.find(utf8); found != texts.end())
        return found->second;
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (texts.size() < bound)
        texts.emplace(std::string(utf8), text);
    return text;
}

// Byte arrays in one block of memory, each ending in '\0' as a QByteArray
// does: the sealed parts of a message and its text cost one allocation
// instead of three. `fill` writes the bytes of each, given where each
// begins. Every array holds a reference to the block, so one changed is
// copied first and leaves the others as they were.
template <std::size_t count, typename Fill>
std::array<QByteArray, count> inOneBlock(const std::array<qsizetype, count> &sizes, Fill &&fill) {
    qsizetype total = 0;
    for (const qsizetype size : sizes)
        total += size + 1;
    QByteArray block(total - 1, Qt::Uninitialized);
    std::array<char *, count> begins{};
    char *next = block.data();
    for (std::size_t i = 0; i < count; ++i) {
        begins[i] = next;
        next += sizes[i] + 1;
    }
    fill(begins);
    for (std::size_t i = 0; i + 1 < count; ++i)
        begins[i][sizes[i]] = '\0';
    QByteArray::DataPointer &shared = block.data_ptr();
    std::array<QByteArray, count> parts;
    for (std::size_t i = 0; i < count; ++i) {
        shared.d_ptr()->ref();
        parts[i] = QByteArray(QByteArray::DataPointer(shared.d_ptr(), begins[i], sizes[i]));
    }
    return parts;
}

// The ciphertext and signature of a payload, and the UTF-8 of a text that
// travels with them (possibly none), in one block.
struct SealedParts {
    QByteArray ciphertext;
    QByteArray signature;
    QByteArray companion;
};

SealedParts sealedParts(const std::array<QByteArray, 3> &parts) {
    return {parts[0], parts[1], parts[2]};
}

// The sealed parts decoded straight into one block, when both are Base64 of
// the form written here; none otherwise (the fields then read them one by
// one, with their checks).
std::optional<SealedParts> sealedPartsAtOnce(JsonNode ciphertext, JsonNode signature, std::string_view companion) {
    if (!ciphertext.isString() || !signature.isString())
        return std::nullopt;
    const auto ciphertextSize = quickDecodedSize(ciphertext.text());
    const auto signatureSize = quickDecodedSize(signature.text());
    if (!ciphertextSize || !signatureSize)
        return std::nullopt;
    bool decoded = false;
    const std::array sizes{qsizetype(*ciphertextSize), qsizetype(*signatureSize), qsizetype(companion.size())};
    const auto parts = inOneBlock(sizes, [&](const std::array<char *, 3> &begins) {
        decoded = quickDecodeInto(ciphertext.text(), begins[0]) && quickDecodeInto(signature.text(), begins[1]);
        std::copy(companion.begin(), companion.end(), begins[2]);
    });
    return decoded ? std::optional(sealedParts(parts)) : std::nullopt;
}

// The sealed parts and the companion text in one block, read as the fields read them.
SealedParts sealedParts(const RecordFields &fields, std::string_view companion) {
    if (auto parts = sealedPartsAtOnce(fields.at(PayloadKey::ciphertext), fields.at(PayloadKey::signature), companion))
        return *std::move(parts);
    const QByteArray ciphertext = fields.base64(PayloadKey::ciphertext);
    const QByteArray signature = fields.base64(PayloadKey::signature);
    const std::array sizes{ciphertext.size(), signature.size(), qsizetype(companion.size())};
    return sealedParts(inOneBlock(sizes, [&](const std::array<char *, 3> &begins) {
        std::memcpy(begins[0], ciphertext.constData(), std::size_t(ciphertext.size()));
        std::memcpy(begins[1], signature.constData(), std::size_t(signature.size()));
        std::copy(companion.begin(), companion.end(), begins[2]);
    }));
}

// A payload whose sealed parts share their block with the UTF-8 of a text,
// handed back in `companionOut`.
E2EEPayload readPayload(JsonNode json, std::string_view companion, QByteArray &companionOut) {
    const KeyedFields fields(json, "E2EEPayload", payloadKeys);
    E2EEPayload payload{
        .epoch = fields.lenientInt(PayloadKey::epoch),
        .deviceId = fields.lenientInt(PayloadKey::deviceId),
        .version = fields.lenientInt(PayloadKey::version, 0),
    };
    SealedParts parts = sealedParts(fields, companion);
    payload.ciphertext = std::move(parts.ciphertext);
    payload.signature = std::move(parts.signature);
    companionOut = std::move(parts.companion);
    payload.migratedBy = fields.optionalLenientInt(PayloadKey::migratedBy);
    payload.legacyHash = fields.optionalBase64(PayloadKey::legacyHash);
    return payload;
}

// The reactions of a message: each an object of an emoji and the users who
// chose it. Read in two passes, the first checking each and counting the
// users, so that the list is made in the room it needs at once.
ReactionList readReactions(const RecordFields &message) {
    struct Read {
        std::string_view emoji;
        JsonNode::Elements users;
    };
    QVarLengthArray<Read, 8> reactions;
    qsizetype userCount = 0;
    for (const JsonNode element : message.elements(MessageKey::reactions)) {
        if (!element.isObject())
            message.fail(MessageKey::reactions, "must hold objects");
        const KeyedFields fields(element, "Reaction", reactionKeys);
        Read read{fields.utf8(ReactionKey::emoji), fields.elements(ReactionKey::userIds)};
        for (const JsonNode user : read.users) {
            if (!user.truncated())
                fields.fail(ReactionKey::userIds, "must hold numbers");
            ++userCount;
        }
        reactions.append(read);
    }
    ReactionList::Builder builder(reactions.size(), userCount);
    for (const Read &read : reactions) {
        builder.addReaction(shared(read.emoji));
        for (const JsonNode user : read.users)
            builder.addUser(*user.truncated());
    }
    return builder.take();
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
    QByteArray none;
    return readPayload(json, {}, none);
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
    const KeyedFields fields(json, "AttachmentRef", attachmentKeys);
    return AttachmentRef{
        .id = fields.strictInt(AttachmentKey::id),
        .name = fields.text(AttachmentKey::name, QStringLiteral("fichier")),
        .mime = fields.text(AttachmentKey::mime, QStringLiteral("application/octet-stream")),
        .size = fields.lenientInt(AttachmentKey::size, 0),
        .width = fields.lenientInt(AttachmentKey::width, 0),
        .height = fields.lenientInt(AttachmentKey::height, 0),
        .durationMs = fields.lenientInt(AttachmentKey::durationMs, 0),
        .thumbnailId = fields.lenientInt(AttachmentKey::thumbnailId, 0),
        .wave = readWave(fields.at(AttachmentKey::wave)),
        .key = fields.optionalText(AttachmentKey::key),
        .thumbnailKey = fields.optionalText(AttachmentKey::thumbnailKey),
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

Message Message::fromJson(JsonNode json) {
    const KeyedFields fields(json, "Message", messageKeys);
    Message message;
    message.id = fields.strictInt(MessageKey::id);
    message.conversationId = fields.strictInt(MessageKey::conversationId);
    message.senderId = fields.optionalLenientInt(MessageKey::senderId);
    const JsonNode clientId = fields.at(MessageKey::clientId);
    message.clientId = clientId.isString() && OptionalShortText::fitsAscii(clientId.text())
                           ? OptionalShortText::fromAscii(clientId.text())
                           : OptionalShortText(fields.optionalText(MessageKey::clientId));
    message.kind = MessageKind::fromUtf8(fields.utf8(MessageKey::kind));
    // A text of plain valid UTF-8 is kept with the sealed parts, in their block.
    const JsonNode text = fields.at(MessageKey::text);
    const bool plainText = text.isString() && Utf8Text::isValidUtf8(text.text());
    if (!plainText)
        message.text = readMessageText(fields);
    message.attachments = fields.records<AttachmentRef>(MessageKey::attachments);
    MessageRareFields rare;
    rare.replyToId = fields.optionalLenientInt(MessageKey::replyToId);
    message.forwarded = fields.flag(MessageKey::forwarded);
    message.reactions = readReactions(fields);
    message.createdAt = fields.date(MessageKey::createdAt);
    rare.editedAt = fields.optionalDate(MessageKey::editedAt);
    rare.deletedAt = fields.optionalDate(MessageKey::deletedAt);
    rare.expiresAt = fields.optionalDate(MessageKey::expiresAt);
    message.seq = fields.lenientInt(MessageKey::seq, 0);
    if (const JsonNode payload = fields.at(MessageKey::e2ee)) {
        QByteArray utf8;
        message.e2ee = readPayload(payload, plainText ? text.text() : std::string_view(), utf8);
        if (plainText)
            message.text = Utf8Text::fromValidUtf8(std::move(utf8));
        const JsonNode stateName = fields.at(MessageKey::e2eeState);
        message.e2eeState = stateName.isString() ? e2eeStateNamed(stateName.text()).value_or(E2EEState::pending)
                                                 : E2EEState::pending;
    } else if (plainText) {
        message.text = Utf8Text::fromValidUtf8(QByteArray(text.text().data(), qsizetype(text.text().size())));
    }
    rare.e2eeLostBy = fields.optionalLenientInt(MessageKey::e2eeLostBy);
    message._rare.change([&](MessageRareFields &box) { box = std::move(rare); });
    return message;
}

Json Message::toJson() const {
    Json json = {
        {"id", id},
        {"conversation_id", conversationId},
        {"sender_id", jsonOrNull(senderId)},
        {"client_id", jsonOrNull(std::optional<QString>(clientId))},
        {"kind", jsonText(kind)},
        {"text", text.toStdString()},
        {"attachments", Json::array()},
        {"reply_to_id", jsonOrNull(replyToId())},
        {"forwarded", forwarded},
        {"reactions", Json::array()},
        {"created_at", jsonDate(createdAt)},
        {"edited_at", jsonOrNull(editedAt())},
        {"deleted_at", jsonOrNull(deletedAt())},
        {"expires_at", jsonOrNull(expiresAt())},
        {"seq", seq},
    };
    for (const AttachmentRef &attachment : attachments)
        json["attachments"].push_back(attachment.toJson());
    for (qsizetype i = 0; i < reactions.size(); ++i) {
        const std::span<const qint64> userIds = reactions.userIdsAt(i);
        json["reactions"].push_back({{"emoji", jsonText(reactions.emojiAt(i))},
                                     {"user_ids", std::vector<qint64>(userIds.begin(), userIds.end())}});
    }
    if (e2ee) {
        json["e2ee"] = e2ee->toJson();
        json["e2ee_state"] = e2eeStateName(e2eeState).toStdString();
    }
    if (e2eeLostBy())
        json["e2ee_lost_by"] = *e2eeLostBy();
    return json;
}

Message Message::withContent(E2EEState state, QList<AttachmentRef> newAttachments, Utf8Text newText,
                             std::optional<qint64> lostBy) const {
    Message copy = *this;
    copy.e2eeState = state;
    copy.attachments = std::move(newAttachments);
    copy.text = std::move(newText);
    copy.setE2eeLostBy(state == E2EEState::lost ? lostBy : std::nullopt);
    copy.setSendError(nullptr);
    copy.waiting = false;
    return copy;
}

std::optional<AdminAlert> Message::alert(const QString &language) const {
    return isAlert() ? AdminAlert::parse(text, language) : std::nullopt;
}
