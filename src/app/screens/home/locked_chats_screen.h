#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
namespace toolkit {
class Router;
}

// The locked chats, shown only while the locks are open: the gate while they
// are closed, else the locked pane alone, beside the conversation in the split
// view, or the conversation alone in a narrow window.
class LockedChatsScreen : public QWidget {
    Q_OBJECT
public:
    LockedChatsScreen(AppState &state, toolkit::Router *router, std::optional<qint64> conversationId,
                      QWidget *parent = nullptr);

    // "gate", "split", "pane" or "conversation", for tests.
    QString shape() const { return _shape; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    AppState &_state;
    QPointer<toolkit::Router> _router;
    std::optional<qint64> _conversationId;
    QString _shape;
    QWidget *_content = nullptr;
};

// The list of locked conversations with its bar, note and footer.
class LockedChatsPane : public QWidget {
    Q_OBJECT
public:
    LockedChatsPane(AppState &state, toolkit::Router *router, std::optional<qint64> openId, QWidget *parent = nullptr);
};

// The archived conversations with a note on what a new message does.
class ArchivedChatsScreen : public QWidget {
    Q_OBJECT
public:
    ArchivedChatsScreen(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);

private:
    void rebuild();

    AppState &_state;
    QPointer<toolkit::Router> _router;
    QWidget *_body = nullptr;
};
