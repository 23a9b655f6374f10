#pragma once

#include <QByteArray>

// The sealed form of a local-store entry: a fresh 12-byte nonce, the AES-256-GCM
// ciphertext and the 16-byte tag, with the entry name as associated data.
// Pure functions of copied bytes, so they may run on a worker thread.
namespace EntrySeal {

// A fresh nonce for each write; drawn on the caller's thread.
QByteArray freshNonce();
QByteArray seal(const QByteArray &key, const QByteArray &nonce, const QByteArray &plaintext, const QByteArray &name);
// Opens the sealed bytes where they lie, so that an entry never needs a second
// buffer of its size: on success they become the plaintext. False when they are
// too short or do not open under this key and name; they then hold nothing of use.
bool openInPlace(const QByteArray &key, QByteArray &sealed, const QByteArray &name);

} // namespace EntrySeal
