/*
 * Hashes the decoded content of a message in a fixed field order. legacyHash checks the JSON
 * structure, the field helpers check and convert single values, and encodeFields joins them for
 * SHA-256. A value of the wrong type throws, so no hash is made from partly read content.
 */
#include "crypto/legacy_hash.h"

#include "api/json_read.h"
#include "crypto/base64_text.h"
#include "crypto/crypto_errors.h"
#include "crypto/digest.h"
#include "crypto/labelled_fields.h"

#include <stdexcept>

namespace {

[[noreturn]] void wrongType(const char *key) {
    throw std::invalid_argument(std::string("contenu du message mal typé : ") + key);
}

// A missing field reads as empty, so it hashes the same as an empty text.
QByteArray textField(const Json &object, const char *key) {
    const auto *value = member(object, key);
    if (!value)
        return {};
    if (!value->is_string())
        wrongType(key);
    return QByteArray::fromStdString(value->get<std::string>());
}

QByteArray integerField(const Json &object, const char *key, bool required) {
    const auto *value = member(object, key);
    if (!value && !required)
        return fInt(0);
    if (!value || !value->is_number_integer())
        wrongType(key);
    // Unsigned values take their own path because those above the signed 64-bit maximum would not
    // survive the conversion to qint64.
    return value->is_number_unsigned() ? QByteArray::number(value->get<quint64>()) : fInt(value->get<qint64>());
}

QByteArray keyField(const Json &object, const char *key) {
    auto decoded = fromBase64(textField(object, key));
    if (!decoded)
        throw CryptoFormatException("clé de pièce jointe illisible");
    return *std::move(decoded);
}

} // namespace

QByteArray legacyHash(const Json &payload) {
    if (!payload.is_object())
        throw std::invalid_argument("contenu du message mal typé");
    QByteArrayList fields{textField(payload, "text")};
    if (const auto *attachments = member(payload, "attachments")) {
        if (!attachments->is_array())
            wrongType("attachments");
        for (const auto &attachment : *attachments) {
            if (!attachment.is_object())
                wrongType("attachments");
            // Each attachment adds exactly four fields, even without a thumbnail: id 7 then gives
            // "7", its key, "0" and an empty field.
            fields << integerField(attachment, "id", true) << keyField(attachment, "key")
                   << integerField(attachment, "thumbnail_id", false) << keyField(attachment, "thumbnail_key");
        }
    }
    return sha256(encodeFields("legacy", fields));
}
