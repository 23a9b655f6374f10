#pragma once

#include "platform/file_drop.h"
#include "api/message.h"
#include "screens/chat/chat_search.h"
#include "state/swipe_action.h"
#include "toolkit/back_dispatcher.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class AppState;
class ChatSearchBar;
class Composer;
class MessageListView;
class QVBoxLayout;
namespace toolkit {
class Router;
}

// The screen of one conversation: the header (or the search bar), the
// banners, the message list, and the composer or the bar that replaces it,
// over the conversation's backdrop. It reads everything from the state and
// changes it only through the state's operations. One screen per
// conversation: `standalone` fills the window with its own back button, else
// it is the right-hand pane of the split view. It takes files dropped on the
// window, pasted into the composer or picked with its buttons, and hands
// them to the send-media page, then to the state.
class ChatView : public QWidget, public FileDropTarget {
    Q_OBJECT
public:
    ChatView(AppState &state, qint64 conversationId, bool standalone, QWidget *parent = nullptr);
    ~ChatView() override;

    qint64 conversationId() const { return _conversationId; }
    // What the screen shows: "chat", "gate" (locked), "loading" or "unavailable".
    QString shape() const { return _shape; }
    // "composer" or the bar shown in its place ("read-only", "blocked", "blocked-by-them", "restricted", "not-contact").
    QString bottom() const { return _bottom; }
    Composer *composer() const { return _composer; }
    const ChatSearch &search() const { return _search; }
    MessageListView *messageList() const { return _list; }

    // The operations that the parts around the screen call.
    void focusMessage(qint64 messageId);
    void startSearch();
    void closeSearch();
    void showLatest();
    void toEnd();

    // Files: see chat_view_files.cpp.
    bool acceptsFiles() const override;
    void onFilesHover(bool hovering) override;
    void onFilesDropped(QList<OutgoingFile> files, bool hadFolder) override;
    bool dropHover() const { return _dropHover; }
    // What can be done with a message (see chat_view_actions.cpp). Each ends when the work it started has
    // finished, and does nothing after a wait once the screen has gone.
    // The action sheet, and the chosen entry's work.
    QCoro::Task<> showActions(Message message);
    // The smaller sheet of an administrative alert.
    QCoro::Task<> showAlertActions(Message message);
    // The full emoji picker; the chosen emoji toggles my reaction.
    QCoro::Task<> pickReaction(Message message);
    void startReply(const Message &message);
    void startEdit(const Message &message);
    // Forwards the message, and opens the target when there was one.
    QCoro::Task<> forward(Message message);
    // Opens the report page about the message and its sender.
    QCoro::Task<> report(Message message);
    // What a swipe on a bubble triggers.
    QCoro::Task<> onSwipe(Message message, SwipeAction action);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void buildShape(const QString &shape);
    void buildConversation();
    void refreshConversation();
    void scheduleAfterFrame();
    void afterFrame();
    void runSearch(const QString &text);
    void stepHit(int delta);
    void goTo(const QString &path);
    void goBack();
    toolkit::Router *router() const;
    QCoro::Task<> attach();
    QCoro::Task<> takePhoto();
    QCoro::Task<> paste();
    // The checks before the send-media page, the page, then the send.
    QCoro::Task<> sendPicked(QList<OutgoingFile> files);
    void copyText(const QString &text);
    // Runs one of the message operations on a message of the list, by id.
    void withMessage(qint64 messageId, QCoro::Task<> (ChatView::*operation)(Message));

    AppState &_state;
    qint64 _conversationId;
    bool _standalone;
    QString _shape;
    QString _bottom;
    QWidget *_content = nullptr;
    // What the drop overlay covers: everything but the header.
    QWidget *_body = nullptr;
    QPointer<QWidget> _dropOverlay;
    bool _dropHover = false;
    // The conversation's parts, while it shows.
    QVBoxLayout *_headerSlot = nullptr;
    QVBoxLayout *_bannerSlot = nullptr;
    QVBoxLayout *_bottomSlot = nullptr;
    QPointer<QWidget> _header;
    QPointer<QWidget> _banners;
    QPointer<QWidget> _bottomBar;
    QString _headerSignature;
    QString _bannersSignature;
    QString _bottomSignature;
    ChatSearchBar *_searchBar = nullptr;
    Composer *_composer = nullptr;
    MessageListView *_list = nullptr;
    ChatSearch _search;
    // While the search is open, Escape closes it before anything else.
    toolkit::BackDispatcher::Registration _searchBack;
    bool _afterFrameDue = false;
    // The composer takes the keyboard once the conversation shows, not on every change after.
    bool _openedFocusDue = false;
};
