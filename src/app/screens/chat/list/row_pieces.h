#pragma once

#include "screens/chat/rows/chat_row_piece.h"
#include "screens/chat/list/displayed_messages.h"

#include <QDateTime>
#include <QLocale>

#include <memory>

class AppState;
struct Conversation;
struct Message;
class QColor;

// Where the list gets the painted pieces that stand around its bubbles.
namespace rowpieces {

std::unique_ptr<ChatRowPiece> dayChip(const QLocale &locale, const QDateTime &day, const QDateTime &now);
// Taps give "key-change" with the member's user id.
std::unique_ptr<ChatRowPiece> keyChangeChip(const QLocale &locale, const KeyNote &note);
// The chip of a "system" message or the card of an "alert" message.
std::unique_ptr<ChatRowPiece> eventPiece(AppState &state, const QLocale &locale, const Message &message);
// Whether a system or alert message has nothing to show.
bool isBlank(AppState &state, const QLocale &locale, const Message &message);

} // namespace rowpieces

namespace rowpieces {

// The send, delivery and read state of my message, for the bubble's footer (about 15 px).
std::unique_ptr<ChatRowPiece> statusTicks(const Conversation &conversation, qint64 myId, const Message &message,
                                          const QColor &color);
// The summary of a message's reactions; taps give "reactions".
std::unique_ptr<ChatRowPiece> reactionsPill(const Message &message);
// The progress of a message whose files are being sent.
std::unique_ptr<ChatRowPiece> sendingBar(const QLocale &locale, double fraction, bool compressing, const QColor &color);
// The one-line preview of a quoted message.
QString preview(AppState &state, const QLocale &locale, const Message &message);

} // namespace rowpieces
