#pragma once

#include <QByteArray>

#include <openssl/crypto.h>

// Overwrites a secret held in a byte array that this code owns alone, then
// empties it, so key material does not linger in freed memory.
inline void wipeSecret(QByteArray &secret) {
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}
