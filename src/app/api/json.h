#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include "api/json_fwd.h"

inline QString toQString(const std::string &text) { return QString::fromStdString(text); }
inline std::string toStdString(const QString &text) { return text.toStdString(); }

// The parser and the writer are instantiated once, in json.cpp, not in every
// source that reads a record.
Json parseJson(const QByteArray &bytes);
QByteArray dumpJson(const Json &value);
