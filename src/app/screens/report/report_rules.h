#pragma once

#include "api/json.h"
#include "api/message.h"

#include <QList>
#include <QString>

#include <optional>

// What a report about a user may carry, without any screen.

// Whether the message may go with a report: stored, not a system line, not
// deleted, sent, readable (opened or never sealed) and not empty.
bool reportable(const Message &message);

// The messages offered with a report, from a conversation's loaded messages
// in display order: the last 10 reportable ones without a reported message,
// else up to 5 before it, the message itself and up to 4 after it.
QList<Message> reportContext(const QList<Message> &messages, const std::optional<Message> &reported);

// The body of POST "/api/reports"; texts are cut by code points (comment
// 1000 after trimming, message texts 4000, at most 10 file names of 255).
Json reportBody(const QList<Message> &context, const QString &comment, std::optional<qint64> conversationId,
                const std::optional<Message> &reported, const QString &reason, qint64 userId);
