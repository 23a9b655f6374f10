#pragma once

#include <QSharedData>
#include <QString>

#include <utility>

// A value derived from a record's text, computed on first use and then shared
// by every copy of the record. It is derived again when the record's text is
// no longer the very string it came from. Comparison of records ignores it.
// Not thread-safe: records are used on the event loop.
template <typename T>
class TextMemo {
public:
    template <typename Derive>
    const T &get(const QString &text, Derive &&derive) const {
        if (!_entry || !sameString(_entry->text, text))
            _entry = new Entry(text, derive(text));
        return _entry->value;
    }

    bool operator==(const TextMemo &) const { return true; }

private:
    struct Entry : QSharedData {
        Entry(QString source, T derived) : text(std::move(source)), value(std::move(derived)) {}
        QString text;  // keeps the source string alive, so its address stays unique
        T value;
    };
    // Copies of a QString share their characters until one of them changes.
    static bool sameString(const QString &a, const QString &b) {
        return a.constData() == b.constData() && a.size() == b.size();
    }

    mutable QExplicitlySharedDataPointer<const Entry> _entry;
};
