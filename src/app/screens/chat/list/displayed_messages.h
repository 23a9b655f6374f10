#pragma once

#include "api/message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppState;
struct Conversation;

// A member's key change, shown as a chip among the messages.
struct KeyNote {
    QDateTime time;  // local time
    qint64 userId = 0;
    QString name;

    bool operator==(const KeyNote &) const = default;
};

// The key changes of the conversation's other active members, oldest first;
// none for the system conversation or with the device setting turned off.
QList<KeyNote> keyNotes(AppState &state, const Conversation &conversation);

// The messages a conversation's list shows, oldest first, as places in the
// conversation's message list.
struct DisplayedMessages {
    QList<qsizetype> shown;
    // The jump window could not apply (nothing older than its end, or my own
    // pending message at the newest end): the caller closes it.
    bool windowDropped = false;
};

// Cuts the conversation's messages after `windowEnd` (when given) and leaves
// out what `isBlank` calls blank.
DisplayedMessages displayedMessages(const QList<Message> &all, std::optional<qint64> windowEnd,
                                    const std::function<bool(const Message &)> &isBlank);

// The end of the jump window that focusing a message opens: the message ten
// places newer when at least eleven messages are newer than it and that one is
// stored, else none. `found` is false when the message is not loaded.
struct JumpTarget {
    bool found = false;
    std::optional<qint64> windowEnd;
};
JumpTarget jumpTarget(const QList<Message> &all, qint64 messageId);

// What one row shows around its message. `index` is the message's place in
// `shown` (oldest first); row 0 of the list is the newest message.
struct RowPlan {
    bool dayChip = false;
    bool startsRun = false;
    QList<KeyNote> notesAbove;  // key changes between the previous message and this one
    QList<KeyNote> notesBelow;  // under the newest message only: key changes after it

    bool operator==(const RowPlan &) const = default;
};
RowPlan planRow(const QList<Message> &all, const QList<qsizetype> &shown, qsizetype index,
                const QList<KeyNote> &notes);

// The key a row keeps while its message changes: the client id, else the id
// (a pending message keeps its row when the service's copy replaces it).
QString rowKey(const Message &message);
