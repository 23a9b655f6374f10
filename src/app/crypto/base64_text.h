#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The text forms of binary values. Keys, signatures, wraps and sealed payloads
// travel as standard Base64 with "=" padding; the chat-lock verifier and the
// passkey values use Base64url without padding.

QByteArray toBase64(QByteArrayView bytes);
// None for text that is not well-formed padded standard Base64.
std::optional<QByteArray> fromBase64(QByteArrayView text);

QByteArray toBase64Url(QByteArrayView bytes);
// Pads with "=" to a multiple of 4 characters, then decodes; none for text
// that is not well-formed Base64url.
std::optional<QByteArray> fromBase64Url(QByteArrayView text);
