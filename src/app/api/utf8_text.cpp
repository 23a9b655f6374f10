#include "api/utf8_text.h"

#include <simdjson.h>

Utf8Text::Utf8Text(const QString &text) : _utf8(text.toUtf8()) {}

Utf8Text Utf8Text::fromUtf8(std::string_view utf8) {
    if (!simdjson::validate_utf8(utf8.data(), utf8.size()))
        return Utf8Text(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    Utf8Text text;
    text._utf8 = QByteArray(utf8.data(), qsizetype(utf8.size()));
    return text;
}

QString Utf8Text::toString() const { return decodeUtf8(utf8()); }

QString decodeUtf8(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    constexpr qsizetype slack = 8;  // what the allocator's rounding would keep anyway
    if (text.capacity() - text.size() > slack)
        text.squeeze();  // gives the rest back in place
    return text;
}
