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

// The quick form alone, for a caller that places the bytes itself: the size
// its bytes take, or none when the text is not of whole groups of four with
// at most two "=" at its end; then those bytes written to `out`, false when
// a character is outside the alphabet (what was written is then of no use).
// A text that either refuses may still be valid: decodeBase64 decides.
std::optional<std::size_t> quickDecodedSize(std::string_view text);
bool quickDecodeInto(std::string_view text, char *out);
