#pragma once

#include "api/conversation.h"
#include "api/message.h"

#include <QCoroTask>
#include <QList>

#include <functional>

class AppState;
class QLocale;
class QWidget;

// A conversation as text: one line per stored message that is neither
// deleted nor expired at `now` ("dd.MM.yyyy HH:mm - Name: text <file>"; no
// name for system messages), each ended by a line feed.
QString chatExportText(const QList<Message> &messages, const QDateTime &now, const QLocale &locale,
                       const std::function<QString(const Message &)> &senderName);

// Saves the conversation as a text file through the save dialog, under its
// export name; failures show through the action runner.
QCoro::Task<> exportChat(QWidget *context, AppState &state, Conversation conversation);
