/*
 * Derives keys and tags from secrets, with a different label for each purpose so that a value made
 * for one cannot serve as another. Pairing goes in two steps: pairKey stretches the code, and its
 * result keys both pairing tags. Recovery and passkey tags share _secretTag, which hashes the
 * secret into a MAC key first.
 */
#include "crypto/proof_tags.h"

#include "crypto/digest.h"
#include "crypto/labelled_fields.h"
#include "crypto/wipe_secret.h"

namespace {

// SHA-256 of a labelled input that holds a secret; the input is wiped.
QByteArray _hashSecret(QByteArrayView label, const QByteArray &secret) {
    // This encoded copy contains the secret in the clear. Only the copy is wiped; the caller's own
    // secret stays for the caller to clear.
    auto input = encodeFields(label, {secret});
    auto hash = sha256(input);
    wipeSecret(input);
    return hash;
}

// HMAC keyed with a hash of the secret, so the secret itself never keys a MAC.
QByteArray _secretTag(const QByteArray &secret, const QByteArray &message) {
    auto key = _hashSecret("identity-auth", secret);
    auto tag = hmacSha256(key, message);
    wipeSecret(key);
    return tag;
}

} // namespace

// Both devices must pass the same user id and public keys, or the salts differ and neither side's
// tag will match.
QByteArray pairKey(const QByteArray &code, qint64 userId, const QByteArray &encPublic, const QByteArray &signPublic) {
    return pbkdf2HmacSha256(code, encodeFields("pair", {fInt(userId), encPublic, signPublic}), pairKeyIterations,
                            sha256Size);
}

QByteArray pairDeviceTag(const QByteArray &pairKey, qint64 userId, const QByteArray &encPublic,
                         const QByteArray &signPublic) {
    return hmacSha256(pairKey, encodeFields("pair-device", {fInt(userId), encPublic, signPublic}));
}

// The label differs from that of pairDeviceTag, so a device's tag sent back cannot pass as the
// approver's answer, even though both use the same key.
QByteArray pairIdentityTag(const QByteArray &pairKey, qint64 userId, const QByteArray &encPublic,
                           const QByteArray &identityPublic) {
    return hmacSha256(pairKey, encodeFields("pair-identity", {fInt(userId), encPublic, identityPublic}));
}

QByteArray recoveryTag(const QByteArray &secret, qint64 userId, const QByteArray &identityPublic) {
    return _secretTag(secret, encodeFields("recovery-identity", {fInt(userId), identityPublic}));
}

QByteArray passkeyTag(const QByteArray &secret, qint64 userId, const QByteArray &credentialId,
                      const QByteArray &identityPublic) {
    return _secretTag(secret, encodeFields("passkey-identity", {fInt(userId), credentialId, identityPublic}));
}

// Takes no input, so each call gives the same salt.
QByteArray passkeyPrfSalt() { return sha256(encodeFields("passkey-prf")); }

QByteArray verifiedKey(const QByteArray &identitySeed) { return _hashSecret("verified-key", identitySeed); }
