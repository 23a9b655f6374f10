/*
 * Implements X25519 key agreement and Ed25519 signatures over OpenSSL's raw-key interface.
 * AgreementKey and SigningKey are thin handles that share one immutable KeyPairMaterial, built
 * either from given bytes or by randomMaterial from fresh random ones. The material derives the
 * public key from the private one, so the two belong together. dh and sign use its OpenSSL key
 * object, while verifySignature needs only a public key and reports failure as false instead of
 * throwing.
 */
#include "crypto/key_pairs.h"

#include "crypto/openssl_bytes.h"
#include "crypto/secure_random.h"
#include "crypto/wipe_secret.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

constexpr qsizetype rawKeySize = 32;

// `what` names the offending value in the exception text.
void requireKeySize(QByteArrayView bytes, const char *what) {
    if (bytes.size() != rawKeySize)
        throw std::invalid_argument(std::string(what) + " must be 32 bytes");
}

} // namespace

// The private bytes as given, the derived public key and OpenSSL's key object.
// The private bytes are wiped when the last copy of the key goes away.
struct KeyPairMaterial {
    KeyPairMaterial(int type, QByteArrayView secret) : keyPair(nullptr, &EVP_PKEY_free) {
        // Must come before the copy, which would otherwise run past the fixed 32-byte array.
        requireKeySize(secret, type == EVP_PKEY_X25519 ? "X25519 private key" : "Ed25519 seed");
        std::copy(secret.begin(), secret.end(), privateBytes.begin());
        keyPair.reset(EVP_PKEY_new_raw_private_key(type, nullptr, privateBytes.data(), privateBytes.size()));
        // OpenSSL reads the buffer's capacity from length and writes back the size produced, so it
        // is checked afterwards.
        size_t length = rawKeySize;
        publicKey.resize(rawKeySize);
        if (!keyPair || EVP_PKEY_get_raw_public_key(keyPair.get(), opensslBytes(publicKey), &length) != 1 ||
            length != rawKeySize) {
            // A destructor does not run for an object whose constructor throws, so the bytes are
            // wiped here.
            OPENSSL_cleanse(privateBytes.data(), privateBytes.size());
            throw std::runtime_error("key pair creation failed");
        }
    }
    ~KeyPairMaterial() { OPENSSL_cleanse(privateBytes.data(), privateBytes.size()); }
    // Not copyable, so handles share the material through shared_ptr and the private bytes in it
    // are not duplicated.
    KeyPairMaterial(const KeyPairMaterial &) = delete;
    KeyPairMaterial &operator=(const KeyPairMaterial &) = delete;

    // Returns a new copy that the destructor does not reach; wiping it is up to the caller.
    QByteArray privateKey() const {
        return QByteArray(reinterpret_cast<const char *>(privateBytes.data()), rawKeySize);
    }

    Pkey keyPair;
    std::array<unsigned char, rawKeySize> privateBytes{};
    QByteArray publicKey;
};

namespace {

std::shared_ptr<const KeyPairMaterial> randomMaterial(int type) {
    QByteArray secret = secureRandomBytes(rawKeySize);
    auto material = std::make_shared<const KeyPairMaterial>(type, secret);
    // The material holds its own copy, so this temporary one is no longer needed.
    wipeSecret(secret);
    return material;
}

} // namespace

AgreementKey::AgreementKey(std::shared_ptr<const KeyPairMaterial> material) : _material(std::move(material)) {}

AgreementKey AgreementKey::fromPrivate(QByteArrayView privateKey) {
    return AgreementKey(std::make_shared<const KeyPairMaterial>(EVP_PKEY_X25519, privateKey));
}

AgreementKey AgreementKey::generate() { return AgreementKey(randomMaterial(EVP_PKEY_X25519)); }

QByteArray AgreementKey::privateKey() const { return _material->privateKey(); }

QByteArray AgreementKey::publicKey() const { return _material->publicKey; }

// Each call makes its own context, and the shared key object serves only as input. The caller owns
// the returned secret and its wiping.
QByteArray AgreementKey::dh(QByteArrayView peerPublicKey) const {
    requireKeySize(peerPublicKey, "X25519 public key");
    Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, opensslBytes(peerPublicKey), keySize),
              &EVP_PKEY_free);
    PkeyContext context(EVP_PKEY_CTX_new(_material->keyPair.get(), nullptr), &EVP_PKEY_CTX_free);
    QByteArray secret(keySize, Qt::Uninitialized);
    size_t length = keySize;
    // The steps run in order and stop at the first failure, so no call receives a null peer or
    // context.
    if (!peer || !context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(context.get(), opensslBytes(secret), &length) != 1 || length != keySize) {
        // OpenSSL's error queue belongs to the thread; entries left in it could be mistaken for
        // the failure of a later call.
        ERR_clear_error();
        throw std::runtime_error("X25519 key agreement failed");
    }
    return secret;
}

SigningKey::SigningKey(std::shared_ptr<const KeyPairMaterial> material) : _material(std::move(material)) {}

SigningKey SigningKey::fromSeed(QByteArrayView seed) {
    return SigningKey(std::make_shared<const KeyPairMaterial>(EVP_PKEY_ED25519, seed));
}

SigningKey SigningKey::generate() { return SigningKey(randomMaterial(EVP_PKEY_ED25519)); }

// For Ed25519 the stored private bytes are the seed itself, so fromSeed(seed()) gives the same key
// pair.
QByteArray SigningKey::seed() const { return _material->privateKey(); }

QByteArray SigningKey::publicKey() const { return _material->publicKey; }

QByteArray SigningKey::sign(QByteArrayView message) const {
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t length = signatureSize;
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, _material->keyPair.get()) != 1 ||
        EVP_DigestSign(context.get(), opensslBytes(signature), &length, opensslBytes(message),
                       static_cast<size_t>(message.size())) != 1 ||
        length != signatureSize)
        throw std::runtime_error("Ed25519 signing failed");
    return signature;
}

bool verifySignature(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) noexcept {
    if (publicKey.size() != SigningKey::publicKeySize || signature.size() != SigningKey::signatureSize)
        return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, opensslBytes(publicKey),
                                         static_cast<size_t>(publicKey.size())),
             &EVP_PKEY_free);
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A null key or context, a failed init and a signature that does not match all end as false.
    // Only a return value of exactly 1 counts, as OpenSSL may also return negative errors.
    const bool verified =
        key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), opensslBytes(signature), static_cast<size_t>(signature.size()),
                         opensslBytes(message), static_cast<size_t>(message.size())) == 1;
    // Runs on success and failure alike, since a rejected signature may leave entries in the
    // thread's queue.
    ERR_clear_error();
    return verified;
}
