#pragma once

#include "api/json.h"
#include "api/json_node.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>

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

// A key that a record reads: by its name, or by its place among the keys
// that the record's fields were sorted under (see KeyedFields), given as an
// enumerator whose value is that place.
class FieldKey {
public:
    constexpr FieldKey(const char *name) : _name(name) {}  // NOLINT: a name is a key
    template <typename Place>
        requires std::is_enum_v<Place>
    constexpr FieldKey(Place place) : _place(int(place)) {}  // NOLINT: so is a place

private:
    friend class RecordFields;
    const char *_name = nullptr;
    int _place = -1;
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
    JsonNode at(FieldKey key) const {
        if (key._place < 0)
            return _object.find(key._name);
        Q_ASSERT(_members && std::size_t(key._place) < _keys.size());
        return _members[key._place];
    }
    [[noreturn]] void fail(FieldKey key, const char *problem) const;
    // The text under a required key as it is in the JSON (UTF-8), valid while
    // the JSON lives; the same failures as text(key).
    std::string_view utf8(FieldKey key) const;

    qint64 strictInt(FieldKey key) const;
    qint64 strictInt(FieldKey key, qint64 fallback) const;
    std::optional<qint64> optionalStrictInt(FieldKey key) const;

    qint64 lenientInt(FieldKey key) const;
    qint64 lenientInt(FieldKey key, qint64 fallback) const;
    std::optional<qint64> optionalLenientInt(FieldKey key) const;

    QString text(FieldKey key) const;
    QString text(FieldKey key, const QString &fallback) const;
    std::optional<QString> optionalText(FieldKey key) const;

    bool flag(FieldKey key) const;  // false when missing
    std::optional<bool> optionalFlag(FieldKey key) const;

    QDateTime date(FieldKey key) const;
    // Fails on a text that is not a date.
    std::optional<QDateTime> optionalDate(FieldKey key) const;
    // Reads anything that is not a date text as none.
    std::optional<QDateTime> dateOrNone(FieldKey key) const;

    QByteArray base64(FieldKey key) const;
    std::optional<QByteArray> optionalBase64(FieldKey key) const;

    // The elements of the list under the key; none when the key is missing or null.
    JsonNode::Elements elements(FieldKey key) const;
    // Each element of the list under the key read by Record::fromJson.
    template <typename Record>
    QList<Record> records(FieldKey key) const {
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

protected:
    // Reads the keys listed by their places, from the members given.
    void useSorted(std::span<const std::string_view> keys, const JsonNode *members) {
        _keys = keys;
        _members = members;
    }

private:
    const char *nameOf(FieldKey key) const;
    std::optional<qint64> optionalInt(FieldKey key, bool strict) const;
    // The value of a required key; fails when it is missing.
    template <typename T>
    T present(FieldKey key, std::optional<T> value) const {
        if (!value)
            fail(key, "is missing");
        return *std::move(value);
    }

    JsonNode _object;
    const char *_record;
    std::span<const std::string_view> _keys;
    const JsonNode *_members = nullptr;
};

// The fields of a record sorted under the keys it reads, in one pass over the
// object's members: a key read by its place (an enumerator listing the keys in
// the same order) is found without a search. Reads exactly as RecordFields.
// The list of keys is a constant that outlives the fields.
template <std::size_t KeyCount>
class KeyedFields : public RecordFields {
public:
    KeyedFields(JsonNode value, const char *record, const std::array<std::string_view, KeyCount> &keys)
        : RecordFields(value, record) {
        value.findEach(keys, _members);
        useSorted(keys, _members.data());
    }
    KeyedFields(const KeyedFields &) = delete;
    KeyedFields &operator=(const KeyedFields &) = delete;

private:
    std::array<JsonNode, KeyCount> _members;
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
// The same from UTF-8, without a conversion for the form written here.
std::optional<QDateTime> parseDate(std::string_view utf8);
// ISO-8601 in UTC with milliseconds and "Z".
QString formatDate(const QDateTime &date);

// Values for toJson.
Json jsonText(const QString &text);
Json jsonDate(const QDateTime &date);
Json jsonOrNull(const std::optional<qint64> &value);
Json jsonOrNull(const std::optional<QString> &text);
Json jsonOrNull(const std::optional<QDateTime> &date);
