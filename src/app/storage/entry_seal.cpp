#include "storage/entry_seal.h"

#include "crypto/aes_gcm.h"
#include "crypto/secure_random.h"

namespace EntrySeal {

QByteArray freshNonce() { return secureRandomBytes(AesGcm::nonceSize); }

QByteArray seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext, const QByteArray &name) {
    return nonce + AesGcm::seal(key, nonce, plaintext, name);
}

bool openInPlace(const QByteArray &key, QByteArray &sealed, const QByteArray &name) {
    if (sealed.size() < AesGcm::nonceSize + AesGcm::tagSize)
        return false;
    char *const start = sealed.data();
    const QByteArrayView bytes(start, sealed.size());
    AesGcm::Cipher cipher(key);
    // The plaintext lands over the ciphertext it comes from (the cipher allows exactly that overlap).
    if (!cipher.openInto(bytes.first(AesGcm::nonceSize), bytes.sliced(AesGcm::nonceSize), start + AesGcm::nonceSize,
                         name))
        return false;
    sealed.chop(AesGcm::tagSize);
    sealed.remove(0, AesGcm::nonceSize);  // moves the start past the nonce: nothing is copied
    return true;
}

} // namespace EntrySeal
