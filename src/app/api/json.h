#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// Every JSON value of the application: keeps integer vs. float and key order.
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string &text) { return QString::fromStdString(text); }
inline std::string toStdString(const QString &text) { return text.toStdString(); }

inline Json parseJson(const QByteArray &bytes) {
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}
inline QByteArray dumpJson(const Json &value) {
    return QByteArray::fromStdString(value.dump());
}
