/*
 * Keeps an optional string in a small record, where one tag byte says whether the buffer holds
 * Latin-1 bytes, a pointer to an owned QString, or nothing. The constructors choose the form,
 * copying duplicates a heap string, and moving hands over the raw bytes and empties the source.
 * Readers must check the tag before touching the buffer, because its bytes mean nothing without
 * it.
 */
#include "api/short_text.h"

#include <algorithm>
#include <cstring>

namespace {

bool isLatin1(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar unit) { return unit.unicode() < 0x100; });
}

}  // namespace

OptionalShortText::OptionalShortText(const QString &text) {
    // 27 Latin-1 characters stay inline with tag 27; 28 characters, or a single U+20AC, go to the
    // heap. An empty text gets tag 0, which differs from having no value.
    if (text.size() <= inlineCapacity && isLatin1(text)) {
        _tag = static_cast<unsigned char>(text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            _bytes[i] = char(text[i].unicode());
    } else {
        setHeapText(new QString(text));
    }
}

OptionalShortText::OptionalShortText(const std::optional<QString> &text) {
    if (text)
        *this = OptionalShortText(*text);
}

bool OptionalShortText::fitsAscii(std::string_view utf8) {
    return qsizetype(utf8.size()) <= inlineCapacity &&
           std::all_of(utf8.begin(), utf8.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

OptionalShortText OptionalShortText::fromAscii(std::string_view ascii) {
    // The QString constructor picks the form here, so equal texts are still held alike.
    if (!fitsAscii(ascii))
        return OptionalShortText(QString::fromLatin1(ascii.data(), qsizetype(ascii.size())));
    OptionalShortText text;
    text._tag = static_cast<unsigned char>(ascii.size());
    std::memcpy(text._bytes, ascii.data(), ascii.size());
    return text;
}

OptionalShortText::OptionalShortText(const OptionalShortText &other) { copyFrom(other); }

OptionalShortText::OptionalShortText(OptionalShortText &&other) noexcept : _tag(other._tag) {
    std::memcpy(_bytes, other._bytes, sizeof _bytes);
    // The heap string now belongs to this object; if the source kept its tag, both destructors
    // would delete it.
    other._tag = none;
}

OptionalShortText &OptionalShortText::operator=(const OptionalShortText &other) {
    // On self-assignment, release() would delete the very text that copyFrom() is about to read.
    if (this != &other) {
        release();
        copyFrom(other);
    }
    return *this;
}

OptionalShortText &OptionalShortText::operator=(OptionalShortText &&other) noexcept {
    if (this != &other) {
        release();
        _tag = other._tag;
        std::memcpy(_bytes, other._bytes, sizeof _bytes);
        other._tag = none;
    }
    return *this;
}

OptionalShortText::~OptionalShortText() { release(); }

QString OptionalShortText::operator*() const {
    if (onHeapText())
        return *heapText();
    // Without a value the tag is 255, far beyond the buffer, so the length is forced to 0 and the
    // result is empty.
    return QString::fromLatin1(_bytes, has_value() ? qsizetype(_tag) : 0);
}

QString OptionalShortText::value() const {
    if (!has_value())
        throw std::bad_optional_access();
    return **this;
}

OptionalShortText::operator std::optional<QString>() const {
    return has_value() ? std::optional<QString>(**this) : std::nullopt;
}

// A text is held inline whenever it fits, so equal texts are held alike.
bool OptionalShortText::operator==(const OptionalShortText &other) const {
    if (_tag != other._tag)
        return false;
    if (onHeapText())
        return *heapText() == *other.heapText();
    // Compares just the first _tag bytes, since those after the text may never have been set.
    return !has_value() || std::memcmp(_bytes, other._bytes, _tag) == 0;
}

bool OptionalShortText::operator==(const QString &text) const {
    if (onHeapText())
        return *heapText() == text;
    return has_value() && text.size() == qsizetype(_tag) && QLatin1StringView(_bytes, _tag) == text;
}

QString *OptionalShortText::heapText() const {
    QString *text = nullptr;
    // Copied bytewise because the buffer has an alignment of one and may not suit a direct pointer
    // read.
    std::memcpy(&text, _bytes, sizeof text);
    return text;
}

void OptionalShortText::setHeapText(QString *text) {
    _tag = onHeap;
    std::memcpy(_bytes, &text, sizeof text);
}

void OptionalShortText::release() {
    if (onHeapText())
        delete heapText();
    // Leaves a valid empty object, even if the allocation in a following copyFrom() throws.
    _tag = none;
}

void OptionalShortText::copyFrom(const OptionalShortText &other) {
    if (other.onHeapText()) {
        setHeapText(new QString(*other.heapText()));
    } else {
        _tag = other._tag;
        std::memcpy(_bytes, other._bytes, sizeof _bytes);
    }
}
