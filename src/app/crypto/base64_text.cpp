/*
 * Converts between bytes and the two Base64 alphabets, with both decoders going through
 * decodeStrictly.
 */
#include "crypto/base64_text.h"

namespace {

// Without the abort flag Qt would skip foreign characters and still return bytes.
std::optional<QByteArray> decodeStrictly(const QByteArray &text, QByteArray::Base64Options alphabet) {
    auto result = QByteArray::fromBase64Encoding(text, alphabet | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace

QByteArray toBase64(QByteArrayView bytes) { return bytes.toByteArray().toBase64(); }

std::optional<QByteArray> fromBase64(QByteArrayView text) {
    return decodeStrictly(text.toByteArray(), QByteArray::Base64Encoding);
}

QByteArray toBase64Url(QByteArrayView bytes) {
    return bytes.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> fromBase64Url(QByteArrayView text) {
    QByteArray padded = text.toByteArray();
    // Six characters get two "=", and eight get none because the outer % 4 turns 4 into 0.
    padded.append((4 - padded.size() % 4) % 4, '=');
    return decodeStrictly(padded, QByteArray::Base64UrlEncoding);
}
