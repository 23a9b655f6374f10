#pragma once

#include "api/message.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;
struct ChatPeople;

// One user's choice of one emoji.
struct ReactionEntry {
    QString emoji;
    qint64 userId = 0;

    bool operator==(const ReactionEntry &) const = default;
};

// One entry per emoji and user, in the message's order, with mine moved before all others.
QList<ReactionEntry> reactionEntries(const QList<Reaction> &reactions, qint64 myId);

// The sheet of who chose which emoji on a message (control key "reactions-sheet"). Only my rows react to a tap
// ("reaction-mine"); the sheet then closes with that emoji, which the caller takes back. None when the sheet was
// dismissed.
QCoro::Task<std::optional<QString>> showReactionsSheet(QWidget *context, const Message &message,
                                                       const ChatPeople &people);
