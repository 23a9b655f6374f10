/*
 * Maps the look that messageLook gives a message to a new row piece owned by the caller, with null
 * for a bubble.
 */
#include "screens/chat/painted/event_view.h"

#include "screens/chat/painted/alert_message_card.h"
#include "screens/chat/painted/chat_chips.h"
#include "screens/chat/painted/message_look.h"

std::unique_ptr<ChatRowPiece> makeEventPiece(const Message &message, const Conversation &conversation,
                                             const ChatPieceContext &context) {
    switch (messageLook(message, conversation)) {
    case MessageLook::systemChip: return std::make_unique<SystemMessageChip>(message, context);
    case MessageLook::alertCard: return std::make_unique<AlertMessageCard>(message, context);
    case MessageLook::bubble: return nullptr;
    }
    // Reached only by a value outside the enumerators; having no default lets the compiler warn
    // about a missing case.
    return nullptr;
}
