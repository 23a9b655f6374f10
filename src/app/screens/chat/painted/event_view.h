#pragma once

#include "api/conversation.h"
#include "api/message.h"
#include "screens/chat/rows/chat_row_item.h"

#include <memory>

struct ChatPieceContext;

// The piece of a message that the service wrote as an event or an alert (see messageLook): a system chip or an
// alert card; none for a message that shows as a bubble.
std::unique_ptr<ChatRowPiece> makeEventPiece(const Message &message, const Conversation &conversation,
                                             const ChatPieceContext &context);
