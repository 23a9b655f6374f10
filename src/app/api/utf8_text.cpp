/*
 * Stores text as UTF-8 bytes and decodes it to a QString on request, trimming the spare room that
 * decoding leaves.
 */
#include "api/utf8_text.h"

#include <simdjson.h>

Utf8Text::Utf8Text(const QString &text) : _utf8(text.toUtf8()) {}

Utf8Text Utf8Text::fromUtf8(std::string_view utf8) {
    if (!isValidUtf8(utf8))
        return Utf8Text(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    return fromValidUtf8(QByteArray(utf8.data(), qsizetype(utf8.size())));
}

Utf8Text Utf8Text::fromValidUtf8(QByteArray utf8) {
    Utf8Text text;
    text._utf8 = std::move(utf8);
    return text;
}

bool Utf8Text::isValidUtf8(std::string_view utf8) {
    return simdjson::validate_utf8(utf8.data(), utf8.size());
}

QString Utf8Text::toString() const { return decodeUtf8(utf8()); }

QString decodeUtf8(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    constexpr qsizetype slack = 8;  // what the allocator's rounding would keep anyway
    // 100 two-byte letters take 200 bytes, so decoding may reserve 200 units for 100 and the spare
    // ones are dropped; plain ASCII fits and skips this.
    if (text.capacity() - text.size() > slack)
        text.squeeze();  // gives the rest back in place
    return text;
}
