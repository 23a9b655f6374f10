#pragma once

#include "api/message.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <optional>

// What each conversation entry of the local store holds, as the message list
// it was written from (or read into), kept shared with the list in memory.
// A change to a shared list copies it first, so a list that still shares
// its data with the one kept was not changed since; and as long as none of
// its messages expired since, a new save would write the same entry again.
class SavedConversations {
public:
    // The entry of the conversation now holds these messages as of `now`.
    void record(qint64 conversationId, const QList<Message> &messages, const QDateTime &now);
    // Whether the entry already holds what a save of these messages at `now` would write.
    bool unchanged(qint64 conversationId, const QList<Message> &messages, const QDateTime &now) const;
    void clear() { _saved.clear(); }

private:
    struct Saved {
        QList<Message> messages;
        QDateTime at;
        // The first expiry after `at`, when the entry would lose a message.
        std::optional<QDateTime> nextExpiry;
    };

    // The lists of the entries written before: often the last copy of their
    // messages, freed on a worker in groups (a save of every conversation
    // freed tens of thousands of them on the event loop at once).
    static constexpr qsizetype freedTogether = 64;

    QHash<qint64, Saved> _saved;
    QList<QList<Message>> _replaced;
};
