/*
 * Sorts a message by first asking whether it bears any trace of a member's hand, and only then by
 * its kind. The blank test builds on that decision, so it looks for missing text only in chips and
 * cards.
 */
#include "screens/chat/painted/message_look.h"

#include "screens/chat/painted/paint_context.h"
#include "screens/chat/painted/system_text.h"

namespace {

// One sign is enough to rule the service out: encryption, a client id, an attachment, a reply or a
// forward mark.
bool writtenByService(const Message &message) {
    return !message.e2ee && !message.clientId && message.attachments.isEmpty() && !message.replyToId() &&
           !message.forwarded;
}

}  // namespace

MessageLook messageLook(const Message &message, const Conversation &conversation) {
    if (message.isDeleted() || !writtenByService(message))
        return MessageLook::bubble;
    if (message.isSystem())
        return MessageLook::systemChip;
    // An alert with a sender, outside the system conversation, falls through to the bubble.
    if (message.isAlert() && (conversation.isSystem() || !message.senderId))
        return MessageLook::alertCard;
    return MessageLook::bubble;
}

bool isBlankSystemMessage(const Message &message, const Conversation &conversation, const QString &language) {
    switch (messageLook(message, conversation)) {
    case MessageLook::systemChip:
        // Names never make a known event's sentence empty, so none are needed to decide.
        return systemText(QLocale(language), ChatPeople{}, message).trimmed().isEmpty();
    case MessageLook::alertCard:
        return !message.alert(language).has_value();
    case MessageLook::bubble:
        return false;
    }
    return false;
}
