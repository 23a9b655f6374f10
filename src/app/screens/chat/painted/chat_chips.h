#pragma once

#include "api/message.h"
#include "screens/chat/painted/centred_chip.h"

#include "api/clock.h"

#include <QDateTime>

struct ChatPieceContext;

// The sentence of a group event or a call record written by the service, on a pill across the conversation.
// No interaction.
class SystemMessageChip : public CentredChip {
public:
    SystemMessageChip(const Message &message, const ChatPieceContext &context);
};

// Marks where a member's encryption keys changed; a tap on the pill gives "key-change" with the member's id.
class KeyChangeChip : public CentredChip {
public:
    KeyChangeChip(qint64 userId, const QString &memberName, const ChatPieceContext &context);
};

// Separates the days of a conversation: "today", "yesterday" or the date. Over a scenery the label sits on a
// chip of its own so that it stays readable.
class DayChip : public CentredChip {
public:
    DayChip(const QDateTime &day, const ChatPieceContext &context, bool scenery = false,
            const QDateTime &now = Clock::system().now());
};
