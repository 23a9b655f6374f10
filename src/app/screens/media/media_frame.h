#pragma once

#include "api/message.h"

#include <QCoroTask>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QHBoxLayout;
class QToolButton;

// The sender's name ("you" for the signed-in user) and the day and time of a message.
struct SenderAndDate {
    QString sender;
    QString date;
};
SenderAndDate mediaSenderAndDate(const QLocale &locale, AppState &state, const Message &message);

// The reactions shown beside a caption: the emoji of the three chosen by most users (equal counts keep their
// order) and, when above 1, the number of all choices.
struct CaptionReactions {
    QStringList emoji;
    int total = 0;
};
CaptionReactions captionReactions(const QList<Reaction> &reactions);

// The full-window frame around a viewer's content: a top bar with the way back, the sender and the date, the
// download, forward and menu buttons; under the content the caption with the message's reactions and a reply
// bar. It follows the message live and closes when the message is deleted; Escape closes it.
class MessageMediaFrame : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString subtitle;
        QString caption;
        std::optional<Message> message;
        std::function<void()> download;
        // What the Space key does on the frame; nothing when empty.
        std::function<void()> space;
        // The language of its texts: the opening view's, as the page lives outside the routed pages.
        QLocale locale;
    };

    MessageMediaFrame(AppState &state, QWidget *content, Options options, QWidget *parent = nullptr);

    // The subtitle, then a part that is never cut off (a page label).
    void setSubtitle(const QString &subtitle, const QString &kept = {});
    // Shows or hides the top bar and the bottom panel; they stay while the reply field has the focus.
    void setChromeShown(bool shown);
    bool chromeShown() const { return _chromeShown; }
    bool chromeVisible() const;
    // Closes the page once.
    void leave();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<Message> live() const;
    bool actionable() const;
    void refresh();
    void refreshReplyBar();
    void applyChrome();
    QCoro::Task<> sendReply();
    QCoro::Task<> react(QString emoji);
    QCoro::Task<> pickReaction();
    QCoro::Task<> forward();
    QCoro::Task<> openMenu();
    void goToChat(qint64 conversationId);

    AppState &_state;
    Options _options;
    bool _chromeShown = true;
    bool _leaving = false;
    QWidget *_topBar;
    ElidedLabel *_subtitle = nullptr;
    QLabel *_subtitleKept = nullptr;
    QToolButton *_forward = nullptr;
    QToolButton *_menu = nullptr;
    QWidget *_bottom;
    QWidget *_captionRow;
    QLabel *_caption;
    QLabel *_pill;
    QWidget *_replyBar;
    QLineEdit *_reply;
    QWidget *_quick;
    QHBoxLayout *_quickRow;
    QToolButton *_send;
};
