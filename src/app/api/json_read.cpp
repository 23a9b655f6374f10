#include "api/json_read.h"


#include <cmath>

namespace {

const Json &emptyList() {
    static const Json empty = Json::array();
    return empty;
}

// A JSON number truncated toward zero; none for other values and for numbers
// outside the 64-bit range.
std::optional<qint64> truncate(const Json &value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double truncated = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!std::isfinite(truncated) || truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<qint64>(truncated);
    }
    return std::nullopt;
}

}  // namespace

FormatException::FormatException(const QString &record, const QString &key, const QString &problem)
    : std::runtime_error(QStringLiteral("%1: \"%2\" %3").arg(record, key, problem).toStdString()),
      _record(record), _key(key) {}

JsonFields::JsonFields(const Json &value, const char *record) : _object(value), _record(record) {
    if (!value.is_object())
        throw FormatException(QString::fromLatin1(record), QString(), QStringLiteral("is not a JSON object"));
}

const Json *JsonFields::find(const char *key) const {
    const auto found = _object.find(key);
    if (found == _object.end() || found->is_null())
        return nullptr;
    return &*found;
}

void JsonFields::fail(const char *key, const char *problem) const {
    throw FormatException(QString::fromLatin1(_record), QString::fromLatin1(key), QString::fromLatin1(problem));
}

std::optional<qint64> JsonFields::optionalInt(const char *key, bool strict) const {
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    if (strict ? !value->is_number_integer() : !value->is_number())
        fail(key, strict ? "must be an integer" : "must be a number");
    const auto number = truncate(*value);
    if (!number)
        fail(key, "is out of range");
    return number;
}

std::optional<qint64> JsonFields::optionalStrictInt(const char *key) const { return optionalInt(key, true); }

qint64 JsonFields::strictInt(const char *key) const { return present(key, optionalStrictInt(key)); }

qint64 JsonFields::strictInt(const char *key, qint64 fallback) const {
    return optionalStrictInt(key).value_or(fallback);
}

std::optional<qint64> JsonFields::optionalLenientInt(const char *key) const { return optionalInt(key, false); }

qint64 JsonFields::lenientInt(const char *key) const { return present(key, optionalLenientInt(key)); }

qint64 JsonFields::lenientInt(const char *key, qint64 fallback) const {
    return optionalLenientInt(key).value_or(fallback);
}

std::optional<QString> JsonFields::optionalText(const char *key) const {
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "must be a text");
    return toQString(value->get_ref<const std::string &>());
}

QString JsonFields::text(const char *key) const { return present(key, optionalText(key)); }

QString JsonFields::text(const char *key, const QString &fallback) const {
    return optionalText(key).value_or(fallback);
}

std::optional<bool> JsonFields::optionalFlag(const char *key) const {
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        fail(key, "must be a boolean");
    return value->get<bool>();
}

bool JsonFields::flag(const char *key) const { return optionalFlag(key).value_or(false); }

std::optional<QDateTime> JsonFields::optionalDate(const char *key) const {
    const auto text = optionalText(key);
    if (!text)
        return std::nullopt;
    auto date = parseDate(*text);
    if (!date)
        fail(key, "is not an ISO-8601 date");
    return date;
}

QDateTime JsonFields::date(const char *key) const { return present(key, optionalDate(key)); }

std::optional<QDateTime> JsonFields::dateOrNone(const char *key) const {
    const auto text = textValue(find(key));
    return text ? parseDate(*text) : std::nullopt;
}

std::optional<QByteArray> JsonFields::optionalBase64(const char *key) const {
    const Json *value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "must be a Base64 text");
    const auto &text = value->get_ref<const std::string &>();
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(key, "is not valid Base64");
    return std::move(*decoded);
}

QByteArray JsonFields::base64(const char *key) const { return present(key, optionalBase64(key)); }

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
    if (!value)
        fail(key, "is missing");
    return *value;
}

qint64 storedId(const Json &answer, const char *record) {
    const JsonFields fields(answer, record);
    const qint64 id = fields.strictInt("id");
    if (id < 1)
        fields.fail("id", "must be positive");
    return id;
}

std::optional<qint64> truncatedInt(const Json *value) {
    return value ? truncate(*value) : std::nullopt;
}

std::optional<QString> textValue(const Json *value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return toQString(value->get_ref<const std::string &>());
}

bool isTrue(const Json *value) { return value && value->is_boolean() && value->get<bool>(); }

const Json *member(const Json &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::optional<QDateTime> parseDate(const QString &text) {
    // Qt rounds a fraction to the millisecond; cut it there instead, so that a
    // date never moves into the next second.
    QString cut = text;
    if (const qsizetype dot = text.indexOf(u'.'); dot >= 0) {
        qsizetype end = dot + 1;
        while (end < text.size() && text[end].isDigit())
            ++end;
        if (end - dot - 1 > 3)
            cut.remove(dot + 4, end - dot - 4);
    }
    const QDateTime date = QDateTime::fromString(cut, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toLocalTime();
}

QString formatDate(const QDateTime &date) { return date.toUTC().toString(Qt::ISODateWithMs); }

Json jsonText(const QString &text) { return toStdString(text); }

Json jsonDate(const QDateTime &date) { return toStdString(formatDate(date)); }

Json jsonOrNull(const std::optional<qint64> &value) { return value ? Json(*value) : Json(); }

Json jsonOrNull(const std::optional<QString> &text) { return text ? jsonText(*text) : Json(); }

Json jsonOrNull(const std::optional<QDateTime> &date) { return date ? jsonDate(*date) : Json(); }
