#pragma once

#include "crypto/base64_text.h"

#include <QByteArray>

#include <string>

// Test data written as hexadecimal.
inline QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Bytes as the standard Base64 text that JSON documents carry.
inline std::string text64(const QByteArray &bytes) { return toBase64(bytes).toStdString(); }
