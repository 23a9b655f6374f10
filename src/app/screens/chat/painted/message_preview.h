#pragma once

#include "api/conversation.h"
#include "api/message.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

struct ChatPeople;

// The one-line text that stands for a message in a reply quote, the composer's reply banner, the forward screen
// and the export: the deleted and locked placeholders, an event's sentence, an alert's line, the text on one
// line, or what the message carries ("🎤 Voice message (1:15)", "📷 Photo", "🎬 Video", "📎 name"; without the
// signs when `emoji` is false). Events and alerts that a member sent read as their text.
QString messagePreview(const QLocale &locale, const ChatPeople &people, const Message &message,
                       const Conversation &conversation, bool emoji = true);

// The icon (by name) that a list shows before a preview; empty for none.
QString messagePreviewIcon(const Message &message);

// The newest message of the list (oldest first) that shows something; none when all are blank.
std::optional<Message> lastShownMessage(const QList<Message> &messages, const Conversation &conversation,
                                        const QString &language);
