#pragma once

#include <QByteArray>

// Keys and 32-byte tags that prove knowledge of a pairing code, a recovery
// secret or a passkey secret, and the fixed derivations beside them. Tags are
// compared with sameTag, never with ordinary equality.

inline constexpr int pairKeyIterations = 10000;

// PBKDF2-HMAC-SHA-256 of the 10 raw pairing-code bytes, salted with the new
// device's user id and public keys.
QByteArray pairKey(const QByteArray &code, qint64 userId, const QByteArray &encPublic, const QByteArray &signPublic);
// The new device's proof that it shows the code.
QByteArray pairDeviceTag(const QByteArray &pairKey, qint64 userId, const QByteArray &encPublic,
                         const QByteArray &signPublic);
// The approving device's proof that it knows the code.
QByteArray pairIdentityTag(const QByteArray &pairKey, qint64 userId, const QByteArray &encPublic,
                           const QByteArray &identityPublic);

QByteArray recoveryTag(const QByteArray &secret, qint64 userId, const QByteArray &identityPublic);
QByteArray passkeyTag(const QByteArray &secret, qint64 userId, const QByteArray &credentialId,
                      const QByteArray &identityPublic);

// The PRF salt of every passkey ceremony: a constant of the system.
QByteArray passkeyPrfSalt();

// The key of the sealed verification-marks blob, from the identity seed.
QByteArray verifiedKey(const QByteArray &identitySeed);
