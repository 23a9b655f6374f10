#pragma once

#include "api/message.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
namespace toolkit {
class Router;
}

// Who a starred message's row names: "you" or the sender's name and, on the
// page of all conversations, the group's title before it, or for an own
// message in a direct conversation the peer's title after it.
QString starredWho(const AppState &state, const Message &message, bool allConversations, const QLocale &locale);

// The starred messages of one conversation, or of every conversation that is
// not locked, newest first. A tap opens the conversation at the message; a
// long press or the context menu unstars it. The page of a locked
// conversation stays behind its lock until the locked chats are opened.
class StarredPage : public QWidget {
    Q_OBJECT
public:
    StarredPage(AppState &state, std::optional<qint64> conversationId, toolkit::Router *router,
                QWidget *parent = nullptr);

private:
    void rebuild();
    void open(qint64 conversationId, qint64 messageId);
    void unstar(qint64 messageId);
    QWidget *row(const Message &message);

    AppState &_state;
    const std::optional<qint64> _conversationId;
    QPointer<toolkit::Router> _router;
    QWidget *_body;
};

// Shows the starred page over the window; ends when it closes.
QCoro::Task<> openStarred(QWidget *context, AppState &state, toolkit::Router *router,
                          std::optional<qint64> conversationId = std::nullopt);
