/*
 * Lengths are checked first because CRYPTO_memcmp reads the same number of bytes from both sides.
 */
#include "crypto/same_tag.h"

#include "crypto/openssl_bytes.h"

#include <openssl/crypto.h>

bool sameTag(std::optional<QByteArrayView> expected, QByteArrayView actual) {
    if (!expected || expected->size() != actual.size())
        return false;
    return CRYPTO_memcmp(opensslBytes(*expected), opensslBytes(actual), static_cast<size_t>(actual.size())) == 0;
}
