/*
 * Draws random bytes from OpenSSL and throws on failure, so a caller never receives the
 * uninitialised buffer as if it were random.
 */
#include "crypto/secure_random.h"

#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

QByteArray secureRandomBytes(qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("secure random source failed");
    return bytes;
}

std::uint64_t secureRandomBelow(std::uint64_t bound) {
    if (bound == 0)
        throw std::invalid_argument("secureRandomBelow: bound must be positive");
    // Rejection sampling keeps the result free of modulo bias.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
    for (;;) {
        std::uint64_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), sizeof value) != 1)
            throw std::runtime_error("secure random source failed");
        if (value < limit)
            return value % bound;
    }
}
