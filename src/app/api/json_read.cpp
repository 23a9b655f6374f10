/*
 * Reads typed fields out of JSON records and writes dates and optional values back as JSON.
 * RecordFields works on a JsonNode, JsonFields adds access to a tree's lists and objects, and both
 * report a wrong field through fail(), which throws a FormatException naming the record and the
 * key. The optional readers treat a missing or null field as none and still reject a value of the
 * wrong type; the plain readers build on them. Dates first try a fast parser for one fixed UTC
 * form and leave other forms to Qt.
 */
#include "api/json_read.h"

#include "api/base64.h"
#include "api/json_text.h"
#include "api/utf8_text.h"

#include <array>

namespace {

// Static, so that list() can return a reference to it that stays valid when the record has no such
// field.
const Json &emptyList() {
    static const Json empty = Json::array();
    return empty;
}

// The number written with `count` ASCII digits from `at`, or -1.
template <typename Char>
int digitsAt(std::basic_string_view<Char> text, std::size_t at, std::size_t count) {
    // The indexes are not checked: the caller makes sure that at + count lies within the text. A
    // sign or a space counts as no digit, so -1 cannot be mistaken for a number read.
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const Char c = text[i];
        if (c < Char('0') || c > Char('9'))
            return -1;
        value = value * 10 + int(c - Char('0'));
    }
    return value;
}

// The month must be 1 to 12, since it indexes the table. Of the century years only those divisible
// by 400 are leap years: 2000 has a February 29th, 1900 has not.
int daysInMonth(int year, int month) {
    constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[std::size_t(month - 1)];
}

// The days from 1970-01-01 to that date of the Gregorian calendar (valid,
// year 1 or later), counted in whole eras of 400 years from March 1st of
// year 0, so that the leap day ends each year of the count.
qint64 daysSinceEpoch(int year, int month, int day) {
    // January and February belong to the year before. For 1970-01-01 the shifted year is 1969, so
    // era 4 and year 369 of it; the day of the year is 306 and the day of the era 135080. 4 *
    // 146097 + 135080 - 719468 gives 0.
    const int shiftedYear = month <= 2 ? year - 1 : year;
    const int era = shiftedYear / 400;
    const int yearOfEra = shiftedYear - era * 400;
    // The months from March run 31, 30, 31, 30, 31 days, 153 in every five, which the rounded
    // division reproduces: 0 days lie before March, 31 before April, 61 before May.
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z", the form the service and this client
// write, read without Qt's general ISO-8601 reader (four times slower);
// none for any other form, which that reader then takes.
template <typename Char>
std::optional<QDateTime> parseUtcDate(std::basic_string_view<Char> text) {
    // The length is tested first, as the fixed positions after it are read unchecked; 20
    // characters is the form without a fraction.
    if (text.size() < 20 || text.back() != Char('Z') || text[4] != Char('-') || text[7] != Char('-') ||
        text[10] != Char('T') || text[13] != Char(':') || text[16] != Char(':'))
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    // A part that is not a number came back as -1 and fails its lower bound here. The month is
    // tested before daysInMonth uses it as an index.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    int millisecond = 0;
    if (text.size() > 20) {
        // ".digits" before the "Z"; digits beyond the millisecond are cut.
        const std::size_t fractionDigits = text.size() - 21;
        if (text[19] != Char('.') || fractionDigits == 0)
            return std::nullopt;
        for (std::size_t i = 0; i < fractionDigits; ++i) {
            const int digit = digitsAt(text, 20 + i, 1);
            if (digit < 0)
                return std::nullopt;
            // For ".1239" the digits add 100, 20 and 3, giving 123 ms; the 9 is still checked to
            // be a digit but adds nothing.
            if (i < 3)
                millisecond += digit * (i == 0 ? 100 : i == 1 ? 10 : 1);
        }
    }
    const qint64 days = daysSinceEpoch(year, month, day);
    // days is 64 bits wide, which carries the whole product; in 32 bits the milliseconds would
    // overflow after 24 days.
    const qint64 msecs = ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + millisecond;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

}  // namespace

// All three texts are filled in by one arg() call, so a "%1" inside a key is not taken for a
// placeholder.
FormatException::FormatException(const QString &record, const QString &key, const QString &problem)
    : std::runtime_error(QStringLiteral("%1: \"%2\" %3").arg(record, key, problem).toStdString()),
      _record(record), _key(key) {}

// Checks the shape once, before a field is read; the exception carries an empty key because the
// record itself is wrong.
RecordFields::RecordFields(JsonNode value, const char *record) : _object(value), _record(record) {
    if (!value.isObject())
        throw FormatException(QString::fromLatin1(record), QString(), QStringLiteral("is not a JSON object"));
}

const char *RecordFields::nameOf(FieldKey key) const {
    // The keys listed are literals: each ends with a zero.
    return key._place < 0 ? key._name : _keys[std::size_t(key._place)].data();
}

// Throws on every path, so the code after a failed check may rely on the condition it tested.
void RecordFields::fail(FieldKey key, const char *problem) const {
    throw FormatException(QString::fromLatin1(_record), QString::fromLatin1(nameOf(key)), QString::fromLatin1(problem));
}

// Strict refuses 3.0 because it was written as a float, while lenient reads 3.7 as 3. A whole
// number above 2^63 - 1 passes the type check and fails as out of range instead of wrapping.
std::optional<qint64> RecordFields::optionalInt(FieldKey key, bool strict) const {
    const JsonNode value = at(key);
    if (!value)
        return std::nullopt;
    if (strict ? !value.isInteger() : !value.isNumber())
        fail(key, strict ? "must be an integer" : "must be a number");
    const auto number = value.truncated();
    if (!number)
        fail(key, "is out of range");
    return number;
}

std::optional<qint64> RecordFields::optionalStrictInt(FieldKey key) const { return optionalInt(key, true); }

qint64 RecordFields::strictInt(FieldKey key) const { return present(key, optionalStrictInt(key)); }

// The fallback stands in for a missing or null field only; a wrong type or range still throws.
qint64 RecordFields::strictInt(FieldKey key, qint64 fallback) const {
    return optionalStrictInt(key).value_or(fallback);
}

std::optional<qint64> RecordFields::optionalLenientInt(FieldKey key) const { return optionalInt(key, false); }

qint64 RecordFields::lenientInt(FieldKey key) const { return present(key, optionalLenientInt(key)); }

qint64 RecordFields::lenientInt(FieldKey key, qint64 fallback) const {
    return optionalLenientInt(key).value_or(fallback);
}

std::optional<QString> RecordFields::optionalText(FieldKey key) const {
    const JsonNode value = at(key);
    if (!value)
        return std::nullopt;
    if (!value.isString())
        fail(key, "must be a text");
    return decodeUtf8(value.text());
}

// Returns the bytes undecoded, as a view into the parsed value: the tree or document must outlive
// it.
std::string_view RecordFields::utf8(FieldKey key) const {
    const JsonNode value = at(key);
    if (!value)
        fail(key, "is missing");
    if (!value.isString())
        fail(key, "must be a text");
    return value.text();
}

QString RecordFields::text(FieldKey key) const { return present(key, optionalText(key)); }

QString RecordFields::text(FieldKey key, const QString &fallback) const {
    return optionalText(key).value_or(fallback);
}

std::optional<bool> RecordFields::optionalFlag(FieldKey key) const {
    const JsonNode value = at(key);
    if (!value)
        return std::nullopt;
    if (!value.isBool())
        fail(key, "must be a boolean");
    return value.boolean();
}

bool RecordFields::flag(FieldKey key) const { return optionalFlag(key).value_or(false); }

std::optional<QDateTime> RecordFields::optionalDate(FieldKey key) const {
    const JsonNode value = at(key);
    if (!value)
        return std::nullopt;
    if (!value.isString())
        fail(key, "must be a text");
    auto date = parseDate(value.text());
    if (!date)
        fail(key, "is not an ISO-8601 date");
    return date;
}

QDateTime RecordFields::date(FieldKey key) const { return present(key, optionalDate(key)); }

// The forgiving counterpart of optionalDate: a number or an unreadable text gives none where that
// one calls fail().
std::optional<QDateTime> RecordFields::dateOrNone(FieldKey key) const {
    const JsonNode value = at(key);
    return value.isString() ? parseDate(value.text()) : std::nullopt;
}

std::optional<QByteArray> RecordFields::optionalBase64(FieldKey key) const {
    const JsonNode value = at(key);
    if (!value)
        return std::nullopt;
    if (!value.isString())
        fail(key, "must be a Base64 text");
    auto decoded = decodeBase64(value.text());
    if (!decoded)
        fail(key, "is not valid Base64");
    return std::move(*decoded);
}

QByteArray RecordFields::base64(FieldKey key) const { return present(key, optionalBase64(key)); }

// A missing or null field gives no elements, so callers can loop without asking first.
JsonNode::Elements RecordFields::elements(FieldKey key) const {
    const JsonNode value = at(key);
    if (value && !value.isArray())
        fail(key, "must be a list");
    return value.elements();
}

JsonFields::JsonFields(const Json &value, const char *record) : RecordFields(value, record), _tree(value) {}

const Json *JsonFields::find(const char *key) const { return member(_tree, key); }

const Json &JsonFields::list(const char *key) const {
    const Json *value = find(key);
    if (!value)
        return emptyList();
    if (!value->is_array())
        fail(key, "must be a list");
    return *value;
}

const Json *JsonFields::optionalObject(const char *key) const {
    const Json *value = find(key);
    if (value && !value->is_object())
        fail(key, "must be an object");
    return value;
}

const Json &JsonFields::object(const char *key) const {
    const Json *value = optionalObject(key);
    // fail() throws, so the pointer is not null when it is dereferenced below.
    if (!value)
        fail(key, "is missing");
    return *value;
}

// An answer without a usable id is refused: 0 and negative numbers throw, as does a float such as
// 5.0.
qint64 storedId(const Json &answer, const char *record) {
    const JsonFields fields(answer, record);
    const qint64 id = fields.strictInt("id");
    if (id < 1)
        fields.fail("id", "must be positive");
    return id;
}

std::optional<qint64> truncatedInt(const Json *value) {
    return value ? JsonNode(*value).truncated() : std::nullopt;
}

std::optional<QString> textValue(const Json *value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

// Does not convert: the number 1 and the text "true" both count as false.
bool isTrue(const Json *value) { return value && value->is_boolean() && value->get<bool>(); }

// Treats a null like a missing key, as JsonNode::find does. The pointer leads into the object and
// must not be used after the object changes or goes.
const Json *member(const Json &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::optional<QDateTime> parseDate(std::string_view utf8) {
    // That form is ASCII: read as UTF-8 it reads as from the text.
    if (auto date = parseUtcDate(utf8))
        return date;
    return parseDate(decodeUtf8(utf8));
}

std::optional<QDateTime> parseDate(const QString &text) {
    if (auto date = parseUtcDate(std::u16string_view(QStringView(text).utf16(), std::size_t(text.size()))))
        return date;
    // Qt rounds a fraction to the millisecond; cut it there instead, so that a
    // date never moves into the next second.
    QString cut = text;
    if (const qsizetype dot = text.indexOf(u'.'); dot >= 0) {
        qsizetype end = dot + 1;
        while (end < text.size() && text[end].isDigit())
            ++end;
        // Removes the digits after the third and keeps what follows them: "05.12345+02:00" becomes
        // "05.123+02:00".
        if (end - dot - 1 > 3)
            cut.remove(dot + 4, end - dot - 4);
    }
    const QDateTime date = QDateTime::fromString(cut, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    // Qt applies a written offset and reads a text without one as local time, so the result is
    // brought to UTC either way.
    return date.toUTC();
}

QString formatDate(const QDateTime &date) {
    const QDateTime utc = date.toUTC();
    UtcText text;
    // Qt's slower formatter takes over when writeUtcText declines the date.
    return writeUtcText(utc, text) ? QString::fromLatin1(text.data(), text.size()) : utc.toString(Qt::ISODateWithMs);
}

Json jsonText(const QString &text) { return toStdString(text); }

Json jsonDate(const QDateTime &date) {
    UtcText text;
    // Builds the JSON text straight from the buffer, without a QString in between; formatDate
    // serves as the fallback.
    return writeUtcText(date.toUTC(), text) ? std::string(text.data(), text.size()) : toStdString(formatDate(date));
}

// None becomes a JSON null, so the key stays present when the result is assigned to one.
Json jsonOrNull(const std::optional<qint64> &value) { return value ? Json(*value) : Json(); }

Json jsonOrNull(const std::optional<QString> &text) { return text ? jsonText(*text) : Json(); }

Json jsonOrNull(const std::optional<QDateTime> &date) { return date ? jsonDate(*date) : Json(); }
