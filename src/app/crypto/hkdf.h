#pragma once

#include <QByteArray>
#include <QByteArrayView>

// HKDF over HMAC-SHA-256 (RFC 5869), as two separate steps.

// The pseudorandom key of ikm; an empty salt stands for 32 zero bytes.
QByteArray hkdfExtract(QByteArrayView salt, QByteArrayView ikm);

// `length` bytes of output keyed by prk; at most 255 blocks of 32 bytes.
QByteArray hkdfExpand(QByteArrayView prk, QByteArrayView info, qsizetype length);
