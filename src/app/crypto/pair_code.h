#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The pairing code that a new device shows: 10 bytes as 4 groups of 4
// Crockford symbols (formatBase32), typed by hand or scanned from a QR code.

inline constexpr qsizetype pairCodeSize = 10;

// The 10 bytes of a typed code or of a scanned QR payload, or none.
std::optional<QByteArray> parsePairCode(QStringView text);

// The QR payload of a code's text.
QString pairQr(const QString &code);
