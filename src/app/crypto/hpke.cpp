/*
 * Seals a secret to an X25519 public key and opens it with the matching private key. Both
 * directions compute a Diffie-Hellman value and pass it through _keysFor, which runs
 * _kemSharedSecret and then _keySchedule, so they reach the same AEAD key and nonce. Intermediate
 * secrets are wiped once the next one has been derived. deriveKeyPair uses the same labelled
 * derivation to turn input bytes into a key pair.
 */
#include "crypto/hpke.h"

#include "crypto/aes_gcm.h"
#include "crypto/crypto_errors.h"
#include "crypto/hkdf.h"
#include "crypto/wipe_secret.h"

#include <QtEndian>

namespace {

constexpr QByteArrayView _hpkeV1 = "HPKE-v1";
// "HPKE" || KEM 0x0020 || KDF 0x0001 || AEAD 0x0002
constexpr QByteArrayView _hpkeSuite{"HPKE\x00\x20\x00\x01\x00\x02", 10};
// "KEM" || KEM 0x0020
constexpr QByteArrayView _kemSuite{"KEM\x00\x20", 5};
constexpr char modeBase = 0x00;
constexpr qsizetype encSize = AgreementKey::keySize;

// The version, suite and label in front of ikm keep derivations for different purposes apart, even
// when their input is the same.
QByteArray _labeledExtract(QByteArrayView suiteId, QByteArrayView salt, QByteArrayView label, QByteArrayView ikm) {
    QByteArray labeledIkm;
    labeledIkm.append(_hpkeV1).append(suiteId).append(label).append(ikm);
    auto prk = hkdfExtract(salt, labeledIkm);
    wipeSecret(labeledIkm);
    return prk;
}

// The output length is part of the hashed input, as two big-endian bytes, so it must fit 16 bits;
// callers here ask for a key or a nonce.
QByteArray _labeledExpand(QByteArrayView suiteId, QByteArrayView prk, QByteArrayView label, QByteArrayView info,
                          qsizetype length) {
    char lengthBytes[2];
    qToBigEndian(static_cast<quint16>(length), lengthBytes);
    QByteArray labeledInfo(lengthBytes, 2);
    labeledInfo.append(_hpkeV1).append(suiteId).append(label).append(info);
    return hkdfExpand(prk, labeledInfo, length);
}

QByteArray _kemSharedSecret(QByteArrayView dh, QByteArrayView enc, QByteArrayView recipientPublicKey) {
    auto eaePrk = _labeledExtract(_kemSuite, {}, "eae_prk", dh);
    // Both public keys enter the derivation, so the secret is tied to this enc and this recipient.
    QByteArray kemContext = enc.toByteArray();
    kemContext.append(recipientPublicKey);
    auto sharedSecret = _labeledExpand(_kemSuite, eaePrk, "shared_secret", kemContext, 32);
    wipeSecret(eaePrk);
    return sharedSecret;
}

// The AEAD key (wiped when it goes away) and base nonce of one exchange.
struct KeyAndNonce {
    KeyAndNonce(QByteArray aeadKey, QByteArray nonce) : key(std::move(aeadKey)), baseNonce(std::move(nonce)) {}
    // Declaring the move constructor also rules out copying, so the key is handed on rather than
    // duplicated.
    KeyAndNonce(KeyAndNonce &&) = default;
    ~KeyAndNonce() { wipeSecret(key); }

    QByteArray key;
    QByteArray baseNonce;
};

KeyAndNonce _keySchedule(QByteArrayView sharedSecret, QByteArrayView info) {
    // The context is the mode byte followed by two 32-byte hashes, 65 bytes in all. Base mode has
    // no pre-shared key, so the psk_id input is empty.
    QByteArray context(1, modeBase);
    context.append(_labeledExtract(_hpkeSuite, {}, "psk_id_hash", {}));
    context.append(_labeledExtract(_hpkeSuite, {}, "info_hash", info));
    // The shared secret goes in as the salt; the input key material is empty.
    auto secret = _labeledExtract(_hpkeSuite, sharedSecret, "secret", {});
    KeyAndNonce result(_labeledExpand(_hpkeSuite, secret, "key", context, AesGcm::keySize),
                       _labeledExpand(_hpkeSuite, secret, "base_nonce", context, AesGcm::nonceSize));
    wipeSecret(secret);
    return result;
}

// The AEAD key and nonce that sender and recipient both reach from one DH.
KeyAndNonce _keysFor(QByteArray dh, QByteArrayView enc, QByteArrayView recipientPublicKey, QByteArrayView info) {
    auto sharedSecret = _kemSharedSecret(dh, enc, recipientPublicKey);
    wipeSecret(dh);
    auto keys = _keySchedule(sharedSecret, info);
    wipeSecret(sharedSecret);
    return keys;
}

} // namespace

QByteArray hpkeSeal(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView plaintext) {
    // Key and nonce follow entirely from the ephemeral key, recipient and info. A new ephemeral
    // key per call keeps the same pair from encrypting two plaintexts.
    return hpkeSealWithEphemeral(AgreementKey::generate(), recipientPublicKey, info, plaintext);
}

QByteArray hpkeSealWithEphemeral(const AgreementKey &ephemeral, QByteArrayView recipientPublicKey,
                                 QByteArrayView info, QByteArrayView plaintext) {
    const auto enc = ephemeral.publicKey();
    const auto keys = _keysFor(ephemeral.dh(recipientPublicKey), enc, recipientPublicKey, info);
    return enc + AesGcm::seal(keys.key, keys.baseNonce, plaintext);
}

QByteArray hpkeOpen(const AgreementKey &recipientKey, QByteArrayView info, QByteArrayView sealed) {
    // 48 bytes are enc and the tag of an empty plaintext; the slices below rely on this check.
    if (sealed.size() < hpkeOverhead)
        throw CryptoFormatException("HPKE: chiffré trop court");
    const auto enc = sealed.first(encSize);
    QByteArray dh;
    try {
        dh = recipientKey.dh(enc);
    } catch (const std::runtime_error &) {
        // An enc that gives no usable agreement cannot have come from a sender.
        throw CryptoAuthenticationException();
    }
    const auto keys = _keysFor(std::move(dh), enc, recipientKey.publicKey(), info);
    auto plaintext = AesGcm::open(keys.key, keys.baseNonce, sealed.sliced(encSize));
    if (!plaintext)
        throw CryptoAuthenticationException();
    return *std::move(plaintext);
}

AgreementKey deriveKeyPair(QByteArrayView ikm) {
    auto dkpPrk = _labeledExtract(_kemSuite, {}, "dkp_prk", ikm);
    auto privateKey = _labeledExpand(_kemSuite, dkpPrk, "sk", {}, AgreementKey::keySize);
    wipeSecret(dkpPrk);
    // Clamping clears the low three bits and the top bit and sets bit 254: a last byte of 0xFF
    // becomes 0x7F, 0x00 becomes 0x40. X25519 does the same when computing, so the public key is
    // unaffected.
    privateKey[0] = char(privateKey[0] & 0xF8);
    privateKey[31] = char((privateKey[31] & 0x7F) | 0x40);
    auto key = AgreementKey::fromPrivate(privateKey);
    wipeSecret(privateKey);
    return key;
}
