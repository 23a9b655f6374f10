#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
namespace toolkit {
class Router;
}

// The page of the chats section: from the window's size and the lock state
// of the requested conversation, the list alone, a conversation alone, the
// assistant alone, or the list beside the conversation, the assistant or a
// placeholder. It builds its content again when that choice changes.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(AppState &state, toolkit::Router *router, std::optional<qint64> conversationId, bool assistant,
               QWidget *parent = nullptr);

    // What the screen shows now, for tests: "locked", "split", "list", "conversation", "assistant".
    QString shape() const { return _shape; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    AppState &_state;
    QPointer<toolkit::Router> _router;
    std::optional<qint64> _conversationId;
    bool _assistant;
    QString _shape;
    QWidget *_content = nullptr;
};

// The conversation id of a "/c/:id" parameter: a decimal number, else none.
std::optional<qint64> conversationIdParam(const QString &text);

// The page of a conversation: its conversation view, standalone unless embedded in the split view.
QWidget *conversationPlaceholder(AppState &state, qint64 conversationId, bool embedded);
// The right side of the split view without a conversation.
QWidget *selectConversationPlaceholder();
