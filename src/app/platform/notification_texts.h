#pragma once

#include "platform/text_lookup.h"

#include <QString>

#include <optional>

struct Conversation;
struct Message;

// A notification's two lines.
struct NotificationText {
    QString title;
    QString body;
    bool operator==(const NotificationText &) const = default;
};

// The one-line content of a message in that language.
QString messagePreview(const TextLookup &lookup, const QString &language, const Message &message);
// Title and body of a new message's notification.
NotificationText messageNotification(const TextLookup &lookup, const QString &language, const Message &message,
                                     const Conversation &conversation);
// Title and body of a reaction's notification.
NotificationText reactionNotification(const TextLookup &lookup, const QString &language,
                                      const Conversation &conversation, qint64 userId, const QString &emoji);
