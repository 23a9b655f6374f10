#include "api/base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::uint8_t notInAlphabet = 0xff;

constexpr std::array<std::uint8_t, 256> sextets = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(notInAlphabet);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        values[std::uint8_t(alphabet[i])] = std::uint8_t(i);
    return values;
}();

std::uint8_t sextetOf(char c) { return sextets[std::uint8_t(c)]; }

// Decodes whole groups of four into `out`; false at the first character
// outside the alphabet.
bool decodeGroups(std::string_view text, char *out) {
    for (std::size_t at = 0; at < text.size(); at += 4, out += 3) {
        const std::uint32_t a = sextetOf(text[at]);
        const std::uint32_t b = sextetOf(text[at + 1]);
        const std::uint32_t c = sextetOf(text[at + 2]);
        const std::uint32_t d = sextetOf(text[at + 3]);
        if ((a | b | c | d) & notInAlphabet & ~0x3fu)
            return false;
        const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = char(bits >> 16);
        out[1] = char(bits >> 8);
        out[2] = char(bits);
    }
    return true;
}

// The quick reading: a text of whole groups, "=" only as the last one or
// two characters after at least two of the alphabet. None when the text has
// any other form (Qt then decides).
std::optional<QByteArray> decodeWholeGroups(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    const std::size_t groups = text.size() / 4 - (padding ? 1 : 0);
    QByteArray bytes(qsizetype(groups * 3 + (padding ? 3 - padding : 0)), Qt::Uninitialized);
    if (!decodeGroups(text.substr(0, groups * 4), bytes.data()))
        return std::nullopt;
    if (padding) {
        // The last group: two or three characters of the alphabet, then "=" or "==".
        const std::string_view last = text.substr(groups * 4, 4 - padding);
        std::uint32_t bits = 0;
        for (const char c : last) {
            const std::uint32_t sextet = sextetOf(c);
            if (sextet == notInAlphabet)
                return std::nullopt;
            bits = (bits << 6) | sextet;
        }
        char *out = bytes.data() + groups * 3;
        if (padding == 2) {
            out[0] = char(bits >> 4);
        } else {
            out[0] = char(bits >> 10);
            out[1] = char(bits >> 2);
        }
    }
    return bytes;
}

}  // namespace

std::optional<QByteArray> decodeBase64(std::string_view text) {
    if (auto bytes = decodeWholeGroups(text))
        return bytes;
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}
