/*
 * Wraps OpenSSL's one-shot SHA-256, HMAC and PBKDF2 calls: each function allocates its result at
 * full size, lets OpenSSL fill it and throws if the call fails, so uninitialized bytes are not
 * returned.
 */
#include "crypto/digest.h"

#include "crypto/openssl_bytes.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

QByteArray sha256(QByteArrayView data) {
    QByteArray digest(sha256Size, Qt::Uninitialized);
    // The null after the output means no length is reported, so the buffer must already hold a
    // whole digest.
    if (EVP_Digest(opensslBytes(data), static_cast<size_t>(data.size()), opensslBytes(digest), nullptr, EVP_sha256(),
                   nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data) {
    QByteArray mac(sha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    // HMAC signals failure with a null pointer, unlike the other two calls, which return 1 on
    // success.
    if (!HMAC(EVP_sha256(), opensslBytes(key), static_cast<int>(key.size()), opensslBytes(data),
              static_cast<size_t>(data.size()), opensslBytes(mac), &length) ||
        length != sha256Size)
        throw std::runtime_error("HMAC-SHA-256 failed");
    return mac;
}

QByteArray pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, qsizetype length) {
    // Checked before the allocation, which takes length as its size.
    if (iterations < 1 || length < 1)
        throw std::invalid_argument("PBKDF2 needs a positive iteration count and length");
    QByteArray derived(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(opensslBytes(password)), static_cast<int>(password.size()),
                          opensslBytes(salt), static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(length), opensslBytes(derived)) != 1)
        throw std::runtime_error("PBKDF2-HMAC-SHA-256 failed");
    return derived;
}
