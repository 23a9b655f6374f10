#pragma once

#include "api/message.h"
#include "api/message_receipt.h"
#include "screens/chat/list/message_bubble.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <exception>
#include <memory>

class AppState;
class QVBoxLayout;

// A full page about one message: for an own message who has read it, who has
// only received it and who has neither, with the times; for every message its
// details. It looks the message up again on every change of the state and
// fetches the receipts again whenever a member moves between the groups.
class MessageInfoPage : public QWidget {
    Q_OBJECT
public:
    MessageInfoPage(AppState &state, qint64 conversationId, qint64 messageId, QWidget *parent = nullptr);

    bool loading() const { return _loading; }
    // How many times the receipts were asked for.
    int fetches() const { return _fetches; }

private:
    void rebuild();
    void fetchLater();
    QCoro::Task<> fetch();
    void addSection(QVBoxLayout *column, const QString &key, const QString &icon, const QColor &tick,
                    const QList<Member> &members, int timeKind);
    void addDetails(QVBoxLayout *column, const Conversation &conversation, const Message &message, bool mine);

    AppState &_state;
    const qint64 _conversationId;
    const qint64 _messageId;
    QHash<qint64, MessageReceipt> _receipts;
    bool _loading = true;
    std::exception_ptr _error;
    QString _countsKey;
    int _fetches = 0;
    bool _fetchDue = false;
    QWidget *_body = nullptr;
    BubbleSetting _bubbleSetting;
};

// Opens the information page of a message over the window; ends when the page is closed.
QCoro::Task<> showMessageInfo(QWidget *context, AppState &state, Message message);
