#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The text form of codes that people read and type: Crockford base32
// ("0123456789ABCDEFGHJKMNPQRSTVWXYZ") in groups of 4 symbols joined by "-".

// One symbol per complete 5 bits, most significant first; bits left over at
// the end are not written.
QString formatBase32(QByteArrayView bytes);

// Reads a grouped or ungrouped text in any case, skipping spaces, "-", line
// feeds and tabs, and reading O as 0 and I or L as 1. None for any other
// character, or unless exactly `length` bytes come out with no bits left.
std::optional<QByteArray> parseBase32(QStringView text, qsizetype length);
