#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <string_view>

// Compact JSON text written straight into bytes, the same bytes as the JSON
// library's dump() writes for the same values (no spaces, UTF-8 kept as it
// is, control characters escaped in lower-case hex), without building a tree
// first. The caller writes a well-formed sequence: keys inside objects only.
class JsonText {
public:
    JsonText &beginObject();
    JsonText &endObject();
    JsonText &beginArray();
    JsonText &endArray();
    // A key is ASCII without anything to escape.
    JsonText &key(std::string_view name);

    JsonText &number(qint64 value);
    JsonText &boolean(bool value);
    JsonText &null();
    JsonText &string(const QString &text);
    JsonText &string(std::string_view utf8);
    // As jsonDate writes it: ISO-8601 in UTC with milliseconds and "Z".
    JsonText &date(const QDateTime &date);

    qsizetype size() const { return _bytes.size(); }
    void reserve(qsizetype bytes) { _bytes.reserve(bytes); }
    const QByteArray &bytes() const { return _bytes; }
    QByteArray take() { return std::move(_bytes); }

private:
    void separate();
    void escaped(std::string_view utf8);

    QByteArray _bytes;
    bool _afterValue = false;
};

using UtcText = std::array<char, 24>;

// "YYYY-MM-DDTHH:MM:SS.mmmZ", as Qt's ISO-8601 writer writes a UTC date,
// without that writer (several times slower); false for a year that the
// form cannot hold in four digits.
bool writeUtcText(const QDateTime &utc, UtcText &text);
