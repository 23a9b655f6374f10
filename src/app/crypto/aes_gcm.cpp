#include "crypto/aes_gcm.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char *bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char *>(view.data()); }
unsigned char *bytes(QByteArray &array) { return reinterpret_cast<unsigned char *>(array.data()); }

CipherContext start(QByteArrayView key, QByteArrayView nonce, QByteArrayView associatedData, bool encrypt) {
    if (key.size() != AesGcm::keySize)
        throw std::invalid_argument("AES-256-GCM key must be 32 bytes");
    if (nonce.size() != AesGcm::nonceSize)
        throw std::invalid_argument("AES-256-GCM nonce must be 12 bytes");
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce), encrypt) != 1)
        throw std::runtime_error("AES-256-GCM initialisation failed");
    int length = 0;
    if (!associatedData.isEmpty() &&
        EVP_CipherUpdate(context.get(), nullptr, &length, bytes(associatedData), static_cast<int>(associatedData.size())) != 1)
        throw std::runtime_error("AES-256-GCM associated data failed");
    return context;
}

} // namespace

namespace AesGcm {

QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData) {
    auto context = start(key, nonce, associatedData, true);
    QByteArray out(plaintext.size() + tagSize, Qt::Uninitialized);
    int length = 0;
    if (!plaintext.isEmpty() &&
        EVP_EncryptUpdate(context.get(), bytes(out), &length, bytes(plaintext), static_cast<int>(plaintext.size())) != 1)
        throw std::runtime_error("AES-256-GCM encryption failed");
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(context.get(), bytes(out) + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, bytes(out) + plaintext.size()) != 1)
        throw std::runtime_error("AES-256-GCM encryption failed");
    return out;
}

std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                               QByteArrayView associatedData) {
    auto context = start(key, nonce, associatedData, false);
    if (sealed.size() < tagSize)
        return std::nullopt;
    const auto ciphertext = sealed.first(sealed.size() - tagSize);
    QByteArray tag = sealed.last(tagSize).toByteArray();
    QByteArray out(ciphertext.size(), Qt::Uninitialized);
    int length = 0;
    if (!ciphertext.isEmpty() &&
        EVP_DecryptUpdate(context.get(), bytes(out), &length, bytes(ciphertext), static_cast<int>(ciphertext.size())) != 1)
        return std::nullopt;
    int finalLength = 0;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), bytes(out) + length, &finalLength) != 1)
        return std::nullopt;
    return out;
}

} // namespace AesGcm
