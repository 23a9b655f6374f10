#pragma once

#include "api/json.h"
#include "api/json_node.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// A record of the service's JSON that does not follow the data model's rules.
class FormatException : public std::runtime_error {
public:
    FormatException(const QString &record, const QString &key, const QString &problem);

    const QString &record() const { return _record; }
    const QString &key() const { return _key; }

private:
    QString _record;
    QString _key;
};

// The reading rules shared by every record read from the service's JSON:
// - strict integers must be JSON integers; lenient ones accept any number and
//   truncate it toward zero;
// - a missing key and null read alike: as none, or as the stated default;
// - a value of the wrong type fails the whole record;
// - dates are ISO-8601 texts, held in UTC (a date held in UTC is shown in
//   local time; converting each one to local time as it is read or written
//   costs the C library's time zone look-up, under a lock of the process);
// - a missing list reads as an empty list.
// Every failure raises FormatException naming the record and the key.
// It reads a tree as well as a document parsed for reading only.
class RecordFields {
public:
    // Fails unless the value is a JSON object.
    RecordFields(JsonNode value, const char *record);

    // The value under the key; no value when the key is missing or null.
    JsonNode at(const char *key) const;
    [[noreturn]] void fail(const char *key, const char *problem) const;

    qint64 strictInt(const char *key) const;
    qint64 strictInt(const char *key, qint64 fallback) const;
    std::optional<qint64> optionalStrictInt(const char *key) const;

    qint64 lenientInt(const char *key) const;
    qint64 lenientInt(const char *key, qint64 fallback) const;
    std::optional<qint64> optionalLenientInt(const char *key) const;

    QString text(const char *key) const;
    QString text(const char *key, const QString &fallback) const;
    std::optional<QString> optionalText(const char *key) const;

    bool flag(const char *key) const;  // false when missing
    std::optional<bool> optionalFlag(const char *key) const;

    QDateTime date(const char *key) const;
    // Fails on a text that is not a date.
    std::optional<QDateTime> optionalDate(const char *key) const;
    // Reads anything that is not a date text as none.
    std::optional<QDateTime> dateOrNone(const char *key) const;

    QByteArray base64(const char *key) const;
    std::optional<QByteArray> optionalBase64(const char *key) const;

    // The elements of the list under the key; none when the key is missing or null.
    JsonNode::Elements elements(const char *key) const;
    // Each element of the list under the key read by Record::fromJson.
    template <typename Record>
    QList<Record> records(const char *key) const {
        const JsonNode::Elements list = elements(key);
        QList<Record> result;
        result.reserve(qsizetype(list.size()));  // lists read are kept as they are: no room to grow
        for (const JsonNode element : list) {
            if (!element.isObject())
                fail(key, "must hold objects");
            result.append(Record::fromJson(element));
        }
        return result;
    }

private:
    std::optional<qint64> optionalInt(const char *key, bool strict) const;
    // The value of a required key; fails when it is missing.
    template <typename T>
    T present(const char *key, std::optional<T> value) const {
        if (!value)
            fail(key, "is missing");
        return *std::move(value);
    }

    JsonNode _object;
    const char *_record;
};

// The same rules over a JSON tree, for records that keep parts of it.
class JsonFields : public RecordFields {
public:
    JsonFields(const Json &value, const char *record);

    // The value under the key, or nullptr when the key is missing or null.
    const Json *find(const char *key) const;

    // The JSON array under the key; an empty one when the key is missing or null.
    const Json &list(const char *key) const;
    const Json &object(const char *key) const;
    // The object under the key, or nullptr when the key is missing or null.
    const Json *optionalObject(const char *key) const;

private:
    const Json &_tree;
};

// The "id" of a record that the service answers for something it stored: a
// positive integer, else FormatException naming the record.
qint64 storedId(const Json &answer, const char *record);

// Values read on demand (getters over a kept JSON object): anything of the
// wrong type reads as none instead of failing.
std::optional<qint64> truncatedInt(const Json *value);
std::optional<QString> textValue(const Json *value);
bool isTrue(const Json *value);
// The value under a key of an object, or nullptr when absent, null or not an object.
const Json *member(const Json &object, const char *key);

// An ISO-8601 date held in UTC, or none when the text is not a date.
// Digits beyond the millisecond are dropped.
std::optional<QDateTime> parseDate(const QString &text);
// ISO-8601 in UTC with milliseconds and "Z".
QString formatDate(const QDateTime &date);

// Values for toJson.
Json jsonText(const QString &text);
Json jsonDate(const QDateTime &date);
Json jsonOrNull(const std::optional<qint64> &value);
Json jsonOrNull(const std::optional<QString> &text);
Json jsonOrNull(const std::optional<QDateTime> &date);
