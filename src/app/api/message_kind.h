#pragma once

#include <QString>

#include <span>
#include <string>
#include <string_view>

// The kind of a message ("text", "voice", "system", "alert", ...). The kinds
// this client knows are one table entry each, shared by every message and
// thread without counting; any other kind keeps its text, shared by its
// copies, so that it is written back as it came. It reads, compares and is
// assigned like the QString it stands for, in the room of one pointer.
class MessageKind {
public:
    MessageKind() = default;  // the empty kind
    MessageKind(const QString &text);  // NOLINT: assigned like the QString it stands for
    static MessageKind fromUtf8(std::string_view utf8);

    MessageKind(const MessageKind &other);
    MessageKind(MessageKind &&other) noexcept : _entry(other._entry) { other._entry = nullptr; }
    MessageKind &operator=(const MessageKind &other);
    MessageKind &operator=(MessageKind &&other) noexcept;
    ~MessageKind();

    bool isEmpty() const { return !_entry; }
    const QString &toString() const;
    operator const QString &() const { return toString(); }  // NOLINT: reads as the QString
    std::string toStdString() const { return toString().toStdString(); }

    bool operator==(const MessageKind &other) const;
    bool operator==(QLatin1StringView text) const { return toString() == text; }
    bool operator==(QStringView text) const { return toString() == text; }
    bool operator==(const QString &text) const { return toString() == text; }

private:
    struct Entry;
    // The known kinds, in a table made once.
    static std::span<const Entry> table();
    explicit MessageKind(const Entry *entry) : _entry(entry) {}
    static void release(const Entry *entry);

    const Entry *_entry = nullptr;
};
