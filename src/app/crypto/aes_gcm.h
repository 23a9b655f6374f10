#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// AES-256-GCM with a 12-byte nonce and a 16-byte tag (OpenSSL EVP).
namespace AesGcm {

inline constexpr qsizetype keySize = 32;
inline constexpr qsizetype nonceSize = 12;
inline constexpr qsizetype tagSize = 16;

// Returns ciphertext followed by the tag. Throws std::invalid_argument for a
// key or nonce of the wrong size.
QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData = {});

// Opens ciphertext followed by the tag; none when the input is shorter than a
// tag or does not authenticate. Throws std::invalid_argument for a key or
// nonce of the wrong size.
std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                               QByteArrayView associatedData = {});

} // namespace AesGcm
