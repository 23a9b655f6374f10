#pragma once

#include "screens/chat/page_swipe.h"
#include "screens/chat/send_media_draft.h"
#include "toolkit/back_dispatcher.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class EmojiPanel;
class EmojiPill;
class MediaPreview;
class MediaThumb;
class QHBoxLayout;
class QStackedWidget;

// The last step before files go to a conversation, a full page on black:
// each file full size (pictures zoomable), a strip to move between them, one
// caption per file, removal, and the answer. It sends nothing itself.
class SendMediaPage : public QWidget {
    Q_OBJECT
public:
    using Answer = std::optional<QList<SendMediaEntry>>;

    SendMediaPage(QList<OutgoingFile> files, const QString &title, bool hd, QWidget *parent = nullptr);

    const SendMediaDraft &draft() const { return _draft; }
    // What the page answered: kept beyond the page, which goes when it closes.
    std::shared_ptr<const Answer> answer() const { return _answer; }
    bool emojiOpen() const { return _emojiPanel != nullptr; }

    // Shows that file and its caption.
    void showFile(int index);
    // The delete button: removes the file shown; removing the only one closes the page without an answer.
    void removeCurrent();
    void toggleEmoji();
    // Answers the files with their captions and closes.
    void send();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Sideways scrolls and drags over the previews turn the pages.
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void turn(int pages);
    void closeWith(Answer answer);
    void refreshLayout();
    void rebuildStrip();

    SendMediaDraft _draft;
    std::shared_ptr<Answer> _answer = std::make_shared<Answer>();
    QWidget *_topBar;
    QStackedWidget *_pager;
    PageSwipe _swipe;
    QList<MediaPreview *> _previews;
    QWidget *_strip;
    QHBoxLayout *_stripRow;
    QList<MediaThumb *> _thumbs;
    QWidget *_captionRow;
    EmojiPill *_pill;
    EmojiPanel *_emojiPanel = nullptr;
    toolkit::BackDispatcher::Registration _emojiBack;
};

// Opens the page over the context's window with the files (at least one) and
// the conversation's title; ends with the files to send, or none when the
// page was closed without sending. The page goes with the context.
QCoro::Task<SendMediaPage::Answer> showSendMediaPage(QWidget *context, AppState *state, QList<OutgoingFile> files,
                                                     QString title);
