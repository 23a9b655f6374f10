/*
 * Encrypts and decrypts AES-256-GCM messages on an OpenSSL context that keeps its key from one
 * message to the next. The Cipher constructor loads the key; sealInto and openInto each begin with
 * Context::restart, which starts a new message before any text is processed. The free functions
 * seal and open build a Cipher for a single message and allocate its output.
 */
#include "crypto/aes_gcm.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace {

const unsigned char *bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char *>(view.data()); }
unsigned char *bytes(char *data) { return reinterpret_cast<unsigned char *>(data); }

// OpenSSL gets only a pointer to the nonce and reads 12 bytes from it, so a shorter view would be
// read past its end.
void requireNonceSize(QByteArrayView nonce) {
    if (nonce.size() != AesGcm::nonceSize)
        throw std::invalid_argument("AES-256-GCM nonce must be 12 bytes");
}

} // namespace

namespace AesGcm {

struct Cipher::Context {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> handle{EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free};

    // Sets the direction and the nonce (the key stays) and feeds the associated data.
    EVP_CIPHER_CTX *restart(QByteArrayView nonce, QByteArrayView associatedData, bool encrypt) {
        requireNonceSize(nonce);
        int length = 0;
        // The null cipher and key arguments keep those set by the constructor. Associated data is
        // passed with a null output, which tells EVP to authenticate it without producing
        // ciphertext, and it has to come before the text.
        if (EVP_CipherInit_ex(handle.get(), nullptr, nullptr, nullptr, bytes(nonce), encrypt ? 1 : 0) != 1 ||
            (!associatedData.isEmpty() && EVP_CipherUpdate(handle.get(), nullptr, &length, bytes(associatedData),
                                                           static_cast<int>(associatedData.size())) != 1))
            throw std::runtime_error("AES-256-GCM initialisation failed");
        return handle.get();
    }
};

Cipher::Cipher(QByteArrayView key) : _context(std::make_unique<Context>()) {
    if (key.size() != keySize)
        throw std::invalid_argument("AES-256-GCM key must be 32 bytes");
    // The nonce stays null here and the direction is provisional: restart sets both for each
    // message.
    if (!_context->handle ||
        EVP_CipherInit_ex(_context->handle.get(), EVP_aes_256_gcm(), nullptr, bytes(key), nullptr, 1) != 1)
        throw std::runtime_error("AES-256-GCM initialisation failed");
}

Cipher::~Cipher() = default;

void Cipher::sealInto(QByteArrayView nonce, QByteArrayView plaintext, char *out, QByteArrayView associatedData) {
    auto *context = _context->restart(nonce, associatedData, true);
    int length = 0;
    if (!plaintext.isEmpty() &&
        EVP_EncryptUpdate(context, bytes(out), &length, bytes(plaintext), static_cast<int>(plaintext.size())) != 1)
        throw std::runtime_error("AES-256-GCM encryption failed");
    // The tag can be read only after the final step. It goes right behind the ciphertext: 5 bytes
    // of plaintext fill out[0..4] and the tag out[5..20].
    int finalLength = 0;
    if (EVP_EncryptFinal_ex(context, bytes(out) + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, tagSize, bytes(out) + plaintext.size()) != 1)
        throw std::runtime_error("AES-256-GCM encryption failed");
}

bool Cipher::openInto(QByteArrayView nonce, QByteArrayView sealed, char *out, QByteArrayView associatedData) {
    auto *context = _context->restart(nonce, associatedData, false);
    // This has to precede the subtraction below, which would give a negative length.
    if (sealed.size() < tagSize)
        return false;
    const auto ciphertext = sealed.first(sealed.size() - tagSize);
    unsigned char tag[tagSize];
    std::copy_n(bytes(sealed.last(tagSize)), tagSize, tag);
    int length = 0;
    if (!ciphertext.isEmpty() &&
        EVP_DecryptUpdate(context, bytes(out), &length, bytes(ciphertext), static_cast<int>(ciphertext.size())) != 1)
        return false;
    // The expected tag must be set before the final step, which compares it. By then the plaintext
    // is already in out, so a caller must discard it on false.
    int finalLength = 0;
    return EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tagSize, tag) == 1 &&
           EVP_DecryptFinal_ex(context, bytes(out) + length, &finalLength) == 1;
}

QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData) {
    Cipher cipher(key);
    QByteArray out(plaintext.size() + tagSize, Qt::Uninitialized);
    cipher.sealInto(nonce, plaintext, out.data(), associatedData);
    return out;
}

std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                               QByteArrayView associatedData) {
    Cipher cipher(key);
    // Sealed input of 10 bytes gives size 0 instead of -6; openInto then refuses it.
    QByteArray out(std::max<qsizetype>(sealed.size() - tagSize, 0), Qt::Uninitialized);
    if (!cipher.openInto(nonce, sealed, out.data(), associatedData))
        return std::nullopt;
    return out;
}

} // namespace AesGcm
