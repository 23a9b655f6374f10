#pragma once

#include "crypto/aes_gcm.h"

#include <QByteArray>
#include <QByteArrayView>

// The symmetric envelope of messages and of the verification-marks blob:
// a fresh 12-byte nonce || AES-256-GCM ciphertext || 16-byte tag, under a
// 32-byte key and a labelled associated data.

inline constexpr qsizetype sealedMessageMinimumSize = AesGcm::nonceSize + AesGcm::tagSize;

QByteArray sealMessage(QByteArrayView key, QByteArrayView aad, QByteArrayView plaintext);

// Throws CryptoFormatException("message chiffré trop court") below 28 bytes and
// CryptoAuthenticationException for a wrong key, wrong aad or altered bytes.
QByteArray openMessage(QByteArrayView key, QByteArrayView aad, QByteArrayView sealed);
