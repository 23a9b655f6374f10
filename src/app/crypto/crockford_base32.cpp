/*
 * Writes bytes as grouped base32 symbols and reads them back, each way through a small bit buffer
 * whose top bits are taken first. A round trip needs a multiple of 5 bytes: 5 bytes make 8
 * symbols, while 4 bytes make 6 and lose 2 bits.
 */
#include "crypto/crockford_base32.h"

namespace {

constexpr QLatin1StringView alphabet("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
constexpr int symbolsPerGroup = 4;

int symbolValue(QChar symbol) {
    switch (symbol.unicode()) {
    case u'O':
        return 0;
    case u'I':
    case u'L':
        return 1;
    default:
        return static_cast<int>(alphabet.indexOf(symbol));
    }
}

} // namespace

QString formatBase32(QByteArrayView bytes) {
    QString text;
    quint32 buffer = 0;
    int bits = 0;
    int symbols = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | static_cast<quint8>(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            // The separator is written before a fifth symbol, so a text never ends in "-".
            if (symbols > 0 && symbols % symbolsPerGroup == 0)
                text += u'-';
            text += alphabet[(buffer >> bits) & 0x1F];
            ++symbols;
        }
    }
    return text;
}

std::optional<QByteArray> parseBase32(QStringView text, qsizetype length) {
    QByteArray bytes;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar symbol : text.toString().toUpper()) {
        if (symbol == u' ' || symbol == u'-' || symbol == u'\n' || symbol == u'\t')
            continue;
        const int value = symbolValue(symbol);
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 5) | static_cast<quint32>(value);
        bits += 5;
        // One test is enough: at most 7 bits wait, and 5 more make 12, which hold a single byte.
        if (bits >= 8) {
            bits -= 8;
            // Overlong input stops here, before the result grows past length.
            if (bytes.size() == length)
                return std::nullopt;
            bytes.append(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    if (bytes.size() != length || bits != 0)
        return std::nullopt;
    return bytes;
}
