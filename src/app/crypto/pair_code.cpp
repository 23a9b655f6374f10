/*
 * Parses pairing codes and builds their QR payload; the shared prefix is optional when parsing, so
 * typed and scanned codes both work.
 */
#include "crypto/pair_code.h"

#include "crypto/crockford_base32.h"

namespace {
constexpr QStringView qrPrefix = u"quorel-pair:1:";
} // namespace

std::optional<QByteArray> parsePairCode(QStringView text) {
    text = text.trimmed();
    if (text.startsWith(qrPrefix))
        text = text.sliced(qrPrefix.size());
    return parseBase32(text, pairCodeSize);
}

QString pairQr(const QString &code) { return qrPrefix.toString() + code; }
