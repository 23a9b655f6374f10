#pragma once

#include <QByteArray>
#include <QByteArrayView>

// SHA-256 and the HMAC and PBKDF2 constructions over it (OpenSSL EVP).
inline constexpr qsizetype sha256Size = 32;

QByteArray sha256(QByteArrayView data);

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// PBKDF2-HMAC-SHA-256 of `length` bytes; iterations must be positive.
QByteArray pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, qsizetype length);
