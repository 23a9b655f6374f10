/*
 * Builds the row piece of a message that is drawn as a chip or a card; one that is drawn as a
 * bubble gives a null pointer, which the caller has to check for.
 */
#include "screens/chat/pieces/event_piece.h"

#include "screens/chat/pieces/alert_message_card.h"
#include "screens/chat/pieces/chat_chips.h"
#include "screens/chat/pieces/message_look.h"

std::unique_ptr<ChatRowPiece> makeEventPiece(const Message &message, const Conversation &conversation,
                                             const ChatPieceContext &context) {
    switch (messageLook(message, conversation)) {
    case MessageLook::systemChip: return std::make_unique<SystemMessageChip>(message, context);
    case MessageLook::alertCard: return std::make_unique<AlertMessageCard>(message, context);
    case MessageLook::bubble: return nullptr;
    }
    return nullptr;
}
