#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class CallService;
class QScrollArea;
class QVBoxLayout;

// The full-window page of a call that is not shown as video: who is called,
// the status line, the connection indicator, the controller's notice, one
// card at a time (switch to video, answer a video request, ring more
// members) and the controls of the phase. It reads the controller at every
// change and acts only through it. It fills the height when there is room,
// else its content scrolls.
class CallPage : public QWidget {
    Q_OBJECT
public:
    CallPage(CallService &calls, AppState &state, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Card { none, invite, asked, confirm };
    // Builds the content for the controller's state now.
    void rebuild();
    void scheduleRebuild();
    void followPath();
    Card currentCard() const;
    bool groupMode(Card card) const;
    QWidget *buildColumn(Card card, bool tall);
    // The group call's video page, which stands for the voice layout while video shows.
    QWidget *groupVideoPage();
    QWidget *topRow(bool group);
    QWidget *statusLine();
    QWidget *cardWidget(Card card);
    QWidget *inviteCard();
    QWidget *controls();
    QString trKey(const char *key) const;

    CallService &_calls;
    AppState &_state;
    // The page's own state, reset whenever the page is made anew.
    bool _confirmOpen = false;
    std::optional<QList<qint64>> _invite;
    bool _answerNoCamera = false;

    QVBoxLayout *_layout;
    QPointer<QWidget> _content;
    bool _tall = false;
    bool _rebuildPending = false;
};
