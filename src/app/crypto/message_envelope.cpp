/*
 * Seals and opens messages with AES-256-GCM, carrying the nonce in front of the ciphertext so that
 * openMessage can read it back.
 */
#include "crypto/message_envelope.h"

#include "crypto/aes_gcm.h"
#include "crypto/crypto_errors.h"
#include "crypto/secure_random.h"

QByteArray sealMessage(QByteArrayView key, QByteArrayView aad, QByteArrayView plaintext) {
    auto nonce = secureRandomBytes(AesGcm::nonceSize);
    return nonce + AesGcm::seal(key, nonce, plaintext, aad);
}

QByteArray openMessage(QByteArrayView key, QByteArrayView aad, QByteArrayView sealed) {
    // Guards the slices below; exactly 28 bytes is a valid size, that of an empty plaintext.
    if (sealed.size() < sealedMessageMinimumSize)
        throw CryptoFormatException("message chiffré trop court");
    auto plaintext = AesGcm::open(key, sealed.first(AesGcm::nonceSize), sealed.sliced(AesGcm::nonceSize), aad);
    if (!plaintext)
        throw CryptoAuthenticationException();
    return *std::move(plaintext);
}
