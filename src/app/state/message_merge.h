#pragma once

#include "api/message.h"

#include <QDateTime>
#include <QList>

#include <functional>

// The merge rules of a conversation's loaded messages, shared by every path
// that brings messages in (sync, realtime events, sends, openings).

// The order of a conversation's list: negative, zero or positive.
int compareMessages(const Message &a, const Message &b);

// Whether `incoming` is the same message as `loaded`: the same id, or the
// same client id and sender.
bool sameMessage(const Message &loaded, const Message &incoming);

// The message with that id in a list kept in display order, or nullptr. The
// stored messages lead the list in id order and are found by binary search;
// the few pending sends that end it are looked through.
const Message *messageWithId(const QList<Message> &list, qint64 id);
Message *messageWithId(QList<Message> &list, qint64 id);

struct MessageMerge {
    enum class Outcome {
        expired,   // already expired: not stored
        appended,  // a new message
        replaced,  // took the place of the loaded copy
        older,     // an older sequence than the loaded copy: ignored
    };
    Outcome outcome = Outcome::expired;
    // The message as stored (for `older`, as it came).
    Message message;
    // The loaded copy that it replaced.
    std::optional<Message> previous;
    // A sealed message that still has to be opened.
    bool needsOpening = false;
};

// Merges `incoming` into a list kept in display order.
MessageMerge mergeMessage(QList<Message> &list, Message incoming, const QDateTime &now);

// Removes the messages that match; answers the removed ones.
QList<Message> removeMessagesIf(QList<Message> &list, const std::function<bool(const Message &)> &matches);

// A message the service stored with no content where some was expected:
// not a system message, not deleted, readable, yet empty.
bool isEmptyMessage(const Message &message);
