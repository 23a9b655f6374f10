#include "api/base64.h"

#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>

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

// Each character's sextet already moved to its place among a group's three
// bytes, for each of the four places, the bytes in the order they are
// written (the first lowest); a character outside the alphabet sets the top
// bit instead, in a fourth byte that is never written.
constexpr std::uint32_t outsideAlphabet = 0x80000000u;
constexpr std::array<std::array<std::uint32_t, 256>, 4> placedSextets = [] {
    std::array<std::array<std::uint32_t, 256>, 4> places{};
    for (std::size_t place = 0; place < places.size(); ++place) {
        for (std::size_t c = 0; c < 256; ++c) {
            const std::uint8_t sextet = sextets[c];
            const std::uint32_t bits = std::uint32_t(sextet) << (18 - 6 * place);
            const std::uint32_t inWrittenOrder = (bits >> 16) | (bits & 0xff00u) | ((bits & 0xffu) << 16);
            places[place][c] = sextet == notInAlphabet ? outsideAlphabet : inWrittenOrder;
        }
    }
    return places;
}();

// The three bytes of the group of four at `in`, the first lowest, or with
// the top bit set when a character is outside the alphabet.
std::uint32_t groupBytes(const char *in) {
    return placedSextets[0][std::uint8_t(in[0])] | placedSextets[1][std::uint8_t(in[1])] |
           placedSextets[2][std::uint8_t(in[2])] | placedSextets[3][std::uint8_t(in[3])];
}

// Decodes whole groups of four into `out`; false when any character is
// outside the alphabet (what was written is then of no use). Each group but
// the last is written as one word of four bytes, its fourth written over by
// the next group, so that nothing is written past the group's three.
bool decodeGroups(std::string_view text, char *out) {
    if (text.empty())
        return true;
    const char *in = text.data();
    const char *const last = in + text.size() - 4;
    std::uint32_t seen = 0;
    for (; in != last; in += 4, out += 3) {
        const std::uint32_t bytes = groupBytes(in);
        seen |= bytes;
        const std::uint32_t word = qToLittleEndian(bytes);
        std::memcpy(out, &word, sizeof(word));
    }
    const std::uint32_t bytes = groupBytes(in);
    seen |= bytes;
    out[0] = char(bytes);
    out[1] = char(bytes >> 8);
    out[2] = char(bytes >> 16);
    return !(seen & outsideAlphabet);
}

// The padding of a text in the quick form ("=" only as the last one or two
// characters after at least two of the alphabet), or none for another form.
std::optional<std::size_t> quickPadding(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    return text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
}

}  // namespace

std::optional<std::size_t> quickDecodedSize(std::string_view text) {
    const auto padding = quickPadding(text);
    if (!padding)
        return std::nullopt;
    return text.size() / 4 * 3 - *padding;
}

bool quickDecodeInto(std::string_view text, char *out) {
    const auto padding = quickPadding(text);
    if (!padding)
        return false;
    const std::size_t groups = text.size() / 4 - (*padding ? 1 : 0);
    if (!decodeGroups(text.substr(0, groups * 4), out))
        return false;
    if (*padding) {
        // The last group: two or three characters of the alphabet, then "=" or "==".
        const std::string_view last = text.substr(groups * 4, 4 - *padding);
        std::uint32_t bits = 0;
        for (const char c : last) {
            const std::uint32_t sextet = sextetOf(c);
            if (sextet == notInAlphabet)
                return false;
            bits = (bits << 6) | sextet;
        }
        out += groups * 3;
        if (*padding == 2) {
            out[0] = char(bits >> 4);
        } else {
            out[0] = char(bits >> 10);
            out[1] = char(bits >> 2);
        }
    }
    return true;
}

std::optional<QByteArray> decodeBase64(std::string_view text) {
    if (const auto size = quickDecodedSize(text)) {
        QByteArray bytes(qsizetype(*size), Qt::Uninitialized);
        if (quickDecodeInto(text, bytes.data()))
            return bytes;
    }
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}
