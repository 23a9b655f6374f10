/*
 * Derives keys in two steps: hkdfExtract condenses input into a pseudorandom key, which hkdfExpand
 * stretches by chaining HMAC blocks.
 */
#include "crypto/hkdf.h"

#include "crypto/digest.h"
#include "crypto/wipe_secret.h"

#include <stdexcept>

QByteArray hkdfExtract(QByteArrayView salt, QByteArrayView ikm) {
    if (salt.isEmpty())
        return hmacSha256(QByteArray(sha256Size, '\0'), ikm);
    return hmacSha256(salt, ikm);
}

QByteArray hkdfExpand(QByteArrayView prk, QByteArrayView info, qsizetype length) {
    if (length < 0 || length > 255 * sha256Size)
        throw std::invalid_argument("HKDF output length out of range");
    QByteArray output;
    // The last block may overshoot length; the spare room avoids a reallocation that would leave
    // key bytes behind.
    output.reserve(length + sha256Size);
    QByteArray block;
    // The counter is one byte, hence the limit of 255 blocks. 33 bytes take two blocks, cut from
    // 64.
    for (int counter = 1; output.size() < length; ++counter) {
        QByteArray input = block;
        input.append(info).append(char(counter));
        block = hmacSha256(prk, input);
        wipeSecret(input);
        output.append(block);
    }
    wipeSecret(block);
    OPENSSL_cleanse(output.data() + length, static_cast<size_t>(output.size() - length));
    output.truncate(length);
    return output;
}
