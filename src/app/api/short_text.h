#pragma once

#include <QString>

#include <optional>
#include <string_view>

// An optional text held inside the record that has it when it is short and
// Latin-1 (as the client ids that messages carry are), else on the heap. It
// reads, compares and is assigned like std::optional<QString>; reading the
// text makes a QString, so compare with == rather than reading both sides.
// Its alignment is one byte, so small fields can follow it without padding.
class OptionalShortText {
public:
    static constexpr qsizetype inlineCapacity = 27;

    OptionalShortText() = default;
    OptionalShortText(std::nullopt_t) {}       // NOLINT: as std::optional
    OptionalShortText(const QString &text);    // NOLINT: as std::optional
    OptionalShortText(const std::optional<QString> &text);  // NOLINT: as std::optional
    // Text of bytes below 0x80 (the same in UTF-8 and Latin-1).
    static OptionalShortText fromAscii(std::string_view ascii);
    // Whether fromAscii takes that UTF-8 without leaving the record.
    static bool fitsAscii(std::string_view utf8);

    OptionalShortText(const OptionalShortText &other);
    OptionalShortText(OptionalShortText &&other) noexcept;
    OptionalShortText &operator=(const OptionalShortText &other);
    OptionalShortText &operator=(OptionalShortText &&other) noexcept;
    ~OptionalShortText();

    bool has_value() const { return _tag != none; }
    explicit operator bool() const { return has_value(); }
    QString operator*() const;
    QString value() const;
    QString value_or(const QString &fallback) const { return has_value() ? **this : fallback; }

    // Member access on the text read, as through a std::optional<QString>.
    struct Read {
        QString text;
        const QString *operator->() const { return &text; }
    };
    Read operator->() const { return Read{**this}; }

    operator std::optional<QString>() const;  // NOLINT: reads as the std::optional it stands for

    bool operator==(const OptionalShortText &other) const;
    bool operator==(std::nullopt_t) const { return !has_value(); }
    bool operator==(const QString &text) const;

private:
    // _tag: the inline length, or one of these.
    static constexpr unsigned char onHeap = 254;
    static constexpr unsigned char none = 255;

    bool onHeapText() const { return _tag == onHeap; }
    QString *heapText() const;
    void setHeapText(QString *text);
    void release();
    void copyFrom(const OptionalShortText &other);

    unsigned char _tag = none;
    // Latin-1 bytes inline, or a QString * on the heap.
    char _bytes[inlineCapacity];
};

static_assert(alignof(OptionalShortText) == 1 && sizeof(OptionalShortText) == OptionalShortText::inlineCapacity + 1);
