#pragma once

#include "engine_export.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <variant>
#include <vector>

namespace velmora::engine {

class Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<QString, Value>;

// One value that crosses a method channel: null, bool, 32- or 64-bit integer,
// double, UTF-8 string, bytes, list, or map with string keys. Values are
// copied between the two sides; nothing is serialised.
class VELMORA_ENGINE_EXPORT Value {
public:
    using Variant = std::variant<std::monostate, bool, qint32, qint64, double, QString, QByteArray,
                                 ValueList, ValueMap>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : _value(value) {}
    Value(qint32 value) : _value(value) {}
    Value(qint64 value) : _value(value) {}
    Value(double value) : _value(value) {}
    Value(QString value) : _value(std::move(value)) {}
    Value(const char *utf8) : _value(QString::fromUtf8(utf8)) {}
    Value(QByteArray value) : _value(std::move(value)) {}
    Value(ValueList value) : _value(std::move(value)) {}
    Value(ValueMap value) : _value(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    template <typename T>
    bool holds() const {
        return std::holds_alternative<T>(_value);
    }
    // The value as T, or none when it holds another type.
    template <typename T>
    const T *as() const {
        return std::get_if<T>(&_value);
    }
    // For a map: the member of that key, or none when this is not a map or
    // has no such member.
    const Value *member(const QString &key) const;

    const Variant &variant() const { return _value; }
    friend bool operator==(const Value &, const Value &) = default;

private:
    Variant _value;
};

} // namespace velmora::engine
