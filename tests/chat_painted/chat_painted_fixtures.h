#pragma once

#include "api/conversation.h"
#include "api/message.h"
#include "screens/chat/painted/paint_context.h"
#include "screens/chat/rows/chat_row_item.h"

#include <QString>

#include <optional>
#include <ostream>

inline void PrintTo(const ChatRowHit &hit, std::ostream *out) {
    *out << "{" << hit.action.toStdString() << ", " << hit.value.toStdString() << "}";
}

// Messages and conversations as the service sends them, for the tests of the conversation pieces.
namespace chat_pieces_test {

constexpr qint64 me = 1;
constexpr qint64 alice = 2;
constexpr qint64 bob = 3;

// A message of the service: in clear, no client id.
Message serviceMessage(const QString &kind, const QString &text, std::optional<qint64> sender = alice);
// A member's message: sealed and opened, with a client id.
Message memberMessage(const QString &kind, const QString &text, std::optional<qint64> sender = alice);

Conversation conversation(const QString &kind = QStringLiteral("group"));
// Names of me, Alice and Bob; "?" for anyone else.
ChatPeople people();
ChatPieceContext context(const QString &language = QStringLiteral("en"), bool dark = false);

// An administrator alert's JSON text with English and French texts.
QString alertJson(const QString &state, const QString &kind, const QString &title, const QString &body);

}  // namespace chat_pieces_test
