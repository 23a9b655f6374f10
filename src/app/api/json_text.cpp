/*
 * Builds JSON by appending bytes in the order of the calls, with no record of how deep the nesting
 * is. One flag, set after a value or a closing bracket and cleared after an opening one or a key,
 * decides whether the next item needs a comma before it. Texts go through one escaping pass, and
 * dates through a fixed-width writer that falls back to formatDate for years it cannot hold.
 */
#include "api/json_text.h"

#include "api/json_read.h"

#include <charconv>

namespace {

// `count` digits of `value` written at `out`, zero-padded.
char *writeZeroPadded(char *out, int value, int count) {
    // Filled from the last digit back, so 7 in three places gives "007"; a value too long for its
    // places would lose its leading digits.
    for (int i = count - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

// Whether the byte is written as an escape sequence.
constexpr bool needsJsonEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

}  // namespace

// Reads the date and time as they stand, without converting them, so the caller passes one already
// in UTC. The 24 characters are filled exactly, with no terminating zero.
bool writeUtcText(const QDateTime &utc, UtcText &text) {
    const QDate day = utc.date();
    // Checked before anything is written, so `text` is untouched on failure. An invalid date has
    // year 0 and ends here too.
    if (day.year() < 1 || day.year() > 9999)
        return false;
    const QTime time = utc.time();
    char *out = writeZeroPadded(text.data(), day.year(), 4);
    *out++ = '-';
    out = writeZeroPadded(out, day.month(), 2);
    *out++ = '-';
    out = writeZeroPadded(out, day.day(), 2);
    *out++ = 'T';
    out = writeZeroPadded(out, time.hour(), 2);
    *out++ = ':';
    out = writeZeroPadded(out, time.minute(), 2);
    *out++ = ':';
    out = writeZeroPadded(out, time.second(), 2);
    *out++ = '.';
    out = writeZeroPadded(out, time.msec(), 3);
    *out = 'Z';
    return true;
}

// Called before each key, value and opening bracket, but not before a closing one. In
// {"a":1,"b":2} the comma comes from the second key: the 1 set the flag, while each key clears it
// so that its own value follows the colon directly.
void JsonText::separate() {
    if (_afterValue)
        _bytes.append(',');
}

JsonText &JsonText::beginObject() {
    separate();
    _bytes.append('{');
    _afterValue = false;
    return *this;
}

JsonText &JsonText::endObject() {
    _bytes.append('}');
    _afterValue = true;
    return *this;
}

JsonText &JsonText::beginArray() {
    separate();
    _bytes.append('[');
    _afterValue = false;
    return *this;
}

JsonText &JsonText::endArray() {
    _bytes.append(']');
    _afterValue = true;
    return *this;
}

JsonText &JsonText::key(std::string_view name) {
    separate();
    _bytes.append('"').append(name.data(), qsizetype(name.size())).append("\":", 2);
    _afterValue = false;
    return *this;
}

JsonText &JsonText::number(qint64 value) {
    separate();
    // The longest qint64, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code is not looked at.
    std::array<char, 24> digits;
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    _bytes.append(digits.data(), written.ptr - digits.data());
    _afterValue = true;
    return *this;
}

JsonText &JsonText::boolean(bool value) {
    separate();
    if (value)
        _bytes.append("true", 4);
    else
        _bytes.append("false", 5);
    _afterValue = true;
    return *this;
}

JsonText &JsonText::null() {
    separate();
    _bytes.append("null", 4);
    _afterValue = true;
    return *this;
}

JsonText &JsonText::string(const QString &text) {
    // The same conversion as toStdString: a lone surrogate becomes U+FFFD.
    const QByteArray utf8 = text.toUtf8();
    return string(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

JsonText &JsonText::string(std::string_view utf8) {
    separate();
    _bytes.append('"');
    escaped(utf8);
    _bytes.append('"');
    _afterValue = true;
    return *this;
}

JsonText &JsonText::date(const QDateTime &date) {
    UtcText text;
    if (writeUtcText(date.toUTC(), text))
        return string(std::string_view(text.data(), text.size()));
    return string(formatDate(date));
}

void JsonText::escaped(std::string_view utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (!needsJsonEscape(c))
            continue;
        // Bytes that need no escape are copied in runs: for a"b the quote at index 1 first flushes
        // "a", then writes its escape, and the next run starts at index 2.
        _bytes.append(utf8.data() + plainFrom, qsizetype(i - plainFrom));
        plainFrom = i + 1;
        switch (c) {
        case '"': _bytes.append("\\\"", 2); break;
        case '\\': _bytes.append("\\\\", 2); break;
        case '\b': _bytes.append("\\b", 2); break;
        case '\f': _bytes.append("\\f", 2); break;
        case '\n': _bytes.append("\\n", 2); break;
        case '\r': _bytes.append("\\r", 2); break;
        case '\t': _bytes.append("\\t", 2); break;
        default: {
            const char sequence[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            _bytes.append(sequence, 6);
        }
        }
    }
    // The run after the last escape, or the whole text when nothing needed one.
    _bytes.append(utf8.data() + plainFrom, qsizetype(utf8.size() - plainFrom));
}
