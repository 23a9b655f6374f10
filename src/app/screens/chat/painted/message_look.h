#pragma once

#include "api/conversation.h"
#include "api/message.h"

#include <QString>

// How a message appears in a conversation. Group events and call records ("system") and administrator alerts
// ("alert") speak with the service's voice, so they get their own look only when the service wrote them; the
// same kinds sent by a member show as an ordinary bubble with their text as it is, so that nobody can fake an
// official alert or a group event.
enum class MessageLook { bubble, systemChip, alertCard };

// The service writes its events in clear and without a client id (members' messages are sealed and carry one).
// Alerts come only in the system conversation or without a sender.
MessageLook messageLook(const Message &message, const Conversation &conversation);

// Whether a system chip or an alert card of the message would show nothing: an event this version does not
// know, or an alert without texts for the language. The conversation, its list and its export leave these out.
// A message that shows as a bubble is never blank here.
bool isBlankSystemMessage(const Message &message, const Conversation &conversation, const QString &language);
