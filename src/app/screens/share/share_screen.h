#pragma once

#include "api/conversation.h"
#include "platform/push_services.h"
#include "toolkit/back_dispatcher.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class EmojiPanel;
class EmojiPill;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
namespace toolkit {
class Router;
}

// The conversations a share may go to: the sorted list without the system conversation, and while the search
// (trimmed, lower-cased) is not empty only those whose title contains it.
QList<Conversation> shareTargets(const QList<Conversation> &sorted, qint64 myId, const QString &search);
// The preview panel's height limit within the height available: all of it while the search field is hidden;
// else nothing while an on-screen keyboard cramps the window, and otherwise the smaller of the height less 80 and
// half the height.
int sharePreviewLimit(int available, bool searchShown, bool cramped);

// How a share goes out: the files with the text as caption when there is exactly one; the text as a message
// of its own when there are several files, or none.
struct ShareSending {
    QString caption;
    QString separateText;
};
ShareSending shareSending(qsizetype fileCount, const QString &text);

// The page of "/share": what another program shared (a text, files or both) goes to the conversation the user
// picks. Nothing shares into this desktop build, so it shows "nothing to share" unless a share is pending.
class ShareScreen : public QWidget {
    Q_OBJECT
public:
    ShareScreen(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);
    ~ShareScreen() override;

    bool sending() const { return _sending; }
    bool emojiOpen() const { return _emojiOpen; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onShare();
    QCoro::Task<> _sendTo(qint64 conversationId);
    void _toggleEmoji();
    void _close();
    bool _back();
    bool _ready() const;
    QString _text() const;
    void _rebuild();
    void _rebuildPreview();
    void _rebuildList();
    void _refreshLayout();
    void _leaveTo(const QString &path);

    AppState &_state;
    QPointer<toolkit::Router> _router;
    std::shared_ptr<const SharedContent> _share;
    bool _sending = false;
    bool _emojiOpen = false;
    int _listener = 0;
    toolkit::BackDispatcher::Registration _backRegistration;

    QWidget *_topBar;
    QLabel *_nothing;
    QWidget *_body;
    QScrollArea *_preview;
    QVBoxLayout *_previewColumn;
    EmojiPill *_pill = nullptr;
    QLineEdit *_search;
    QProgressBar *_progress;
    QScrollArea *_list;
    QLabel *_noResults;
    QVBoxLayout *_listColumn;
    QPointer<EmojiPanel> _panel;
    QString _typed;
};
