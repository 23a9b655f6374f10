#pragma once

#include "crypto/key_pairs.h"

#include <QByteArray>
#include <QByteArrayView>

// HPKE (RFC 9180) in base mode with DHKEM(X25519, HKDF-SHA256), HKDF-SHA256
// and AES-256-GCM, single shot with empty associated data. The sealed form is
// enc (the sender's 32-byte ephemeral public key) || ciphertext || 16-byte tag.
// `info` binds each sealed secret to its purpose, account and recipient.

inline constexpr qsizetype hpkeOverhead = 48;

// Seals for a 32-byte X25519 public key with a fresh ephemeral key.
QByteArray hpkeSeal(QByteArrayView recipientPublicKey, QByteArrayView info, QByteArrayView plaintext);

// Seals with the given ephemeral key; only known-answer tests pass their own.
QByteArray hpkeSealWithEphemeral(const AgreementKey &ephemeral, QByteArrayView recipientPublicKey,
                                 QByteArrayView info, QByteArrayView plaintext);

// Throws CryptoFormatException("HPKE: chiffré trop court") below 48 bytes and
// CryptoAuthenticationException for a wrong key, wrong info or altered bytes.
QByteArray hpkeOpen(const AgreementKey &recipientKey, QByteArrayView info, QByteArrayView sealed);

// The key pair that a secret (a recovery secret, a passkey's PRF output)
// deterministically yields: RFC 9180 DeriveKeyPair, with the private bytes
// stored clamped. Its public key is the RFC's.
AgreementKey deriveKeyPair(QByteArrayView ikm);
