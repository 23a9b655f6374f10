/*
 * Keeps each message kind as one pointer: null for the empty kind, an entry of a fixed table for a
 * known text, or a heap entry with a reference count for any other text. Both ways of making a
 * kind search the table first, so the heap is used only for unknown texts. Copying, assigning and
 * destroying then adjust the count, and only on entries marked as counted.
 */
#include "api/message_kind.h"

#include <QAtomicInt>

#include <array>
#include <utility>

// One kind's text. A kind of the table is never counted nor freed; any other
// lives as long as the kinds that refer to it.
struct MessageKind::Entry {
    QString text;
    bool counted = false;
    // Starts at 1 for the kind that creates the entry. It is mutable because kinds hold the entry
    // through a pointer to const.
    mutable QAtomicInt references{1};
};

namespace {

constexpr std::array<std::string_view, 7> knownKinds = {"text", "voice", "system", "alert", "image", "video", "file"};

}  // namespace

std::span<const MessageKind::Entry> MessageKind::table() {
    using Table = std::array<Entry, knownKinds.size()>;
    // Entry i holds the text of knownKinds[i], and fromUtf8 relies on that shared order.
    static const Table entries = [] {
        Table made;
        for (std::size_t i = 0; i < knownKinds.size(); ++i)
            made[i].text = QString::fromLatin1(knownKinds[i].data(), qsizetype(knownKinds[i].size()));
        return made;
    }();
    return entries;
}

MessageKind::MessageKind(const QString &text) {
    if (text.isEmpty())
        return;
    for (const Entry &known : table()) {
        if (known.text == text) {
            _entry = &known;
            return;
        }
    }
    // Each call makes its own entry, even for a text that another kind already holds; only copies
    // share one.
    _entry = new Entry{text, true};
}

MessageKind MessageKind::fromUtf8(std::string_view utf8) {
    if (utf8.empty())
        return {};
    // Comparing the raw bytes first means a known kind is found without building a QString.
    for (std::size_t i = 0; i < knownKinds.size(); ++i) {
        if (knownKinds[i] == utf8)
            return MessageKind(&table()[i]);
    }
    return MessageKind(new Entry{QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), true});
}

MessageKind::MessageKind(const MessageKind &other) : _entry(other._entry) {
    if (_entry && _entry->counted)
        _entry->references.ref();
}

MessageKind &MessageKind::operator=(const MessageKind &other) {
    // The copy takes its reference before the old entry is let go, so assigning a kind to itself
    // cannot free its entry. After the swap the copy's destructor releases the old entry.
    MessageKind copy(other);
    std::swap(_entry, copy._entry);
    return *this;
}

MessageKind &MessageKind::operator=(MessageKind &&other) noexcept {
    // The old entry moves into other and is released when other is destroyed or assigned again.
    std::swap(_entry, other._entry);
    return *this;
}

MessageKind::~MessageKind() {
    release(_entry);
}

void MessageKind::release(const Entry *entry) {
    // deref returns false when the count reaches zero, so the last holder deletes the entry.
    if (entry && entry->counted && !entry->references.deref())
        delete entry;
}

const QString &MessageKind::toString() const {
    static const QString empty;
    return _entry ? _entry->text : empty;
}

bool MessageKind::operator==(const MessageKind &other) const {
    // Equal pointers settle most known kinds at once; the text comparison is needed for unknown
    // kinds that were read separately and so have different entries.
    return _entry == other._entry || toString() == other.toString();
}
