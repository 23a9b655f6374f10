#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
struct Conversation;
namespace toolkit {
class Router;
}

// The actions of a conversation's context sheet, in the sheet's order.
struct ChatSheetEntry {
    QString key;
    QString label;  // translation key
    QString icon;
    bool danger = false;
    QString name;  // fills the label's {name}
};
QList<ChatSheetEntry> chatSheetEntries(const AppState &state, qint64 conversationId, bool canStartSelection);

// Shows the context sheet of a conversation with a peek at its last messages
// and carries out the chosen action.
QCoro::Task<> showChatSheet(QWidget *context, AppState &state, toolkit::Router *router, qint64 conversationId,
                            bool open, std::function<void()> startSelection);

// The last messages of a conversation, at most six, oldest first, as the peek shows them.
class ChatPeek : public QWidget {
    Q_OBJECT
public:
    ChatPeek(const AppState &state, const Conversation &conversation, QWidget *parent = nullptr);
    int shownMessages() const { return _shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Bubble {
        QString text;
        bool mine = false;
        bool chip = false;
    };
    QString _title;
    QList<Bubble> _bubbles;
    int _shown = 0;
};

// The list menu under the more-actions button.
QCoro::Task<> showChatListMenu(QWidget *context, AppState &state, toolkit::Router *router, QWidget *anchor,
                               std::function<void()> startSelection);

// The confirmed removal of a conversation for the user; true when it was removed.
QCoro::Task<bool> deleteChat(QWidget *context, AppState &state, qint64 conversationId);

// The bulk actions of the selection bar.
QCoro::Task<> archiveChats(QPointer<QWidget> context, AppState &state, QList<qint64> ids);
QCoro::Task<> deleteChats(QPointer<QWidget> context, AppState &state, QPointer<toolkit::Router> router,
                          QList<qint64> ids, std::optional<qint64> openId);
// Marks read, one after the other, those that have unread messages; a failure stops it quietly.
QCoro::Task<> markChatsRead(AppState &state, QList<qint64> ids);
