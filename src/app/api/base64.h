#pragma once

#include <QByteArray>

#include <optional>
#include <string_view>

// The bytes of a Base64 text (the standard alphabet), or none when it is not
// valid Base64: exactly what QByteArray::fromBase64Encoding gives with
// AbortOnBase64DecodingErrors. Texts in whole groups of four, as this client
// and the service write them, are read four to eight times faster than Qt
// reads them; any other text is read by Qt.
std::optional<QByteArray> decodeBase64(std::string_view text);
