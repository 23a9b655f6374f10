#pragma once

#include "api/utf8_text.h"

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
    const T &get(const Utf8Text &text, Derive &&derive) const {
        if (!_entry || !sameText(_entry->text, text))
            _entry = new Entry(text, derive(text.toString()));
        return _entry->value;
    }

    bool operator==(const TextMemo &) const { return true; }

private:
    struct Entry : QSharedData {
        Entry(Utf8Text source, T derived) : text(std::move(source)), value(std::move(derived)) {}
        Utf8Text text;  // keeps the source bytes alive, so their address stays unique
        T value;
    };
    // Copies of a text share their bytes until one of them changes.
    static bool sameText(const Utf8Text &a, const Utf8Text &b) {
        return a.toUtf8().constData() == b.toUtf8().constData() && a.toUtf8().size() == b.toUtf8().size();
    }

    mutable QExplicitlySharedDataPointer<const Entry> _entry;
};
