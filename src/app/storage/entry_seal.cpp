#include "storage/entry_seal.h"

#include "crypto/aes_gcm.h"
#include "crypto/secure_random.h"

namespace EntrySeal {

QByteArray freshNonce() { return secureRandomBytes(AesGcm::nonceSize); }

QByteArray seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext, const QByteArray &name) {
    return nonce + AesGcm::seal(key, nonce, plaintext, name);
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed, const QByteArray &name) {
    if (sealed.size() < AesGcm::nonceSize + AesGcm::tagSize)
        return std::nullopt;
    const QByteArrayView bytes(sealed);
    return AesGcm::open(key, bytes.first(AesGcm::nonceSize), bytes.sliced(AesGcm::nonceSize), name);
}

} // namespace EntrySeal
