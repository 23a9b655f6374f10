#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct KeyPairMaterial;

// An X25519 key pair (RFC 7748). Immutable; copies share the same key.
class AgreementKey {
public:
    static constexpr qsizetype keySize = 32;

    // Keeps the 32 private bytes exactly as passed (X25519 clamps them when it
    // computes). Throws std::invalid_argument for another length.
    static AgreementKey fromPrivate(QByteArrayView privateKey);
    static AgreementKey generate();

    QByteArray privateKey() const;
    QByteArray publicKey() const;

    // The X25519 shared secret with a 32-byte peer public key. Throws
    // std::invalid_argument for another length and std::runtime_error when the
    // agreement fails (a low-order peer key gives an all-zero secret).
    QByteArray dh(QByteArrayView peerPublicKey) const;

private:
    explicit AgreementKey(std::shared_ptr<const KeyPairMaterial> material);
    std::shared_ptr<const KeyPairMaterial> _material;
};

// An Ed25519 key pair (RFC 8032). Immutable; copies share the same key.
class SigningKey {
public:
    static constexpr qsizetype seedSize = 32;
    static constexpr qsizetype publicKeySize = 32;
    static constexpr qsizetype signatureSize = 64;

    // Throws std::invalid_argument unless the seed is 32 bytes.
    static SigningKey fromSeed(QByteArrayView seed);
    static SigningKey generate();

    QByteArray seed() const;
    QByteArray publicKey() const;

    // The 64-byte Ed25519 signature of the message.
    QByteArray sign(QByteArrayView message) const;

private:
    explicit SigningKey(std::shared_ptr<const KeyPairMaterial> material);
    std::shared_ptr<const KeyPairMaterial> _material;
};

// Ed25519 verification that never throws: false for a key that is not 32
// bytes or a signature that is not 64 bytes (checked first), for any failure
// of the primitive, and for a signature that does not verify.
bool verifySignature(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) noexcept;
