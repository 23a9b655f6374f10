#pragma once

#include "api/clock.h"
#include "api/conversation.h"
#include "api/message.h"
#include "screens/chat/list/displayed_messages.h"
#include "screens/chat/list/glass_bubble.h"
#include "screens/chat/list/message_bubble.h"
#include "screens/chat/list/row_stack.h"
#include "screens/chat/list/swipe_to_act.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <memory>
#include <unordered_map>
#include <optional>

class AppState;
class AttachmentPictures;
class HoverActions;
class MessageRow;
class QPainter;
class QVariantAnimation;
class ToEndButton;
class VoiceTrack;

// The messages of one conversation, newest at the bottom: a painted, reversed
// list that measures only the rows it has loaded (the newest first, older ones
// page by page as the reader scrolls up) and builds pieces only for the rows in
// view. It reads the conversation from AppState and follows its changes,
// measuring again only the rows whose message changed, and keeps the reader's
// place when messages arrive or older ones are loaded.
class MessageListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    MessageListView(AppState &state, qint64 conversationId, QWidget *parent = nullptr);
    ~MessageListView() override;

    // Brings a loaded message into view, centred and tinted for a moment; when
    // more than ten messages are newer, the list ends ten messages after it
    // until the reader goes back to the newest (the jump window).
    void focusMessage(qint64 messageId);
    // Closes the jump window and shows the newest message.
    void showLatest();
    // The to-end button's action.
    void toEnd();
    // The text of the open in-conversation search, whose hits the bubbles mark.
    void setSearchQuery(std::optional<QString> query);
    bool hasJumpWindow() const { return _windowEnd.has_value(); }
    // Takes a new picture of what lies behind the list (after a wallpaper change).
    void refreshBackdrop();

    // What the list shows, for the screen and for tests.
    std::optional<qint64> focusId() const { return _focusId; }
    bool highlightOn() const { return _highlightOn; }
    // Distance of the view from the newest end, in pixels.
    qint64 scrollOffset() const { return _offset; }
    struct ShownRow {
        qint64 messageId = 0;
        QString key;   // of the row, which stays while its message is sent
        QRect rect;    // in the viewport
        QString text;  // what a screen reader says of the row
        QRect bubble;  // the message's bubble in the viewport; empty for rows without one
        QList<ChatRowItem> items;  // what a person can act on, in the viewport
    };
    // The rows in view, newest first.
    QList<ShownRow> shownRows() const;
    // How many rows were measured since the list was made.
    qint64 measuredRows() const { return _measured; }
    // The hover bar over the message under the pointer.
    HoverActions &hoverActions() const { return *_hover; }

    // The keyboard works on a current message, and on one of its items or on the message itself (-1). The arrow
    // keys, Home and End move it from message to message, Tab and Shift+Tab (or Enter) go through its items,
    // Enter or Space act on the current item, Escape goes back to the message, the menu key or Shift+F10 opens
    // the message's menu. The list has none until it first takes the focus.
    QString currentKey() const { return _currentKey; }
    int currentItem() const { return _currentItem; }
    // Makes a row's item (-1: the message) the current one, brings it into view and gives the list the focus.
    void focusItem(const QString &rowKey, int item);
    // Does what a tap on a row's item does.
    void activateItem(const QString &rowKey, int item);
    // Opens a row's menu, as a secondary click on it does.
    void showRowMenu(const QString &rowKey);

Q_SIGNALS:
    void jumpWindowChanged();
    void replyRequested(qint64 messageId);
    void actionsRequested(qint64 messageId);
    void pickReactionRequested(qint64 messageId);
    void alertActionsRequested(qint64 messageId);
    void keyChangeTapped(qint64 userId);
    // A finger or a pen swiped a bubble past the threshold.
    void swipeTriggered(qint64 messageId, SwipeAction action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // One loaded row and what its height was measured from.
    struct LoadedRow {
        QString key;
        qsizetype index = 0;  // of its message in _all when it was measured
        RowPlan plan;
        bool starred = false;
        bool sending = false;
        int height = 0;
    };
    struct Anchor {
        bool atBottom = true;
        QString key;
        qint64 fromTop = 0;  // the row's top edge below the viewport's top
    };

    void refresh(bool remeasure = false);
    void loadOlder(qsizetype count);
    // Measures older rows until they reach well above the view.
    void fillView();
    LoadedRow measureRow(qsizetype row);
    MessageRow &pieceOf(qsizetype row);
    std::unique_ptr<MessageRow> buildRow(qsizetype row) const;
    void dropPieces();
    void captureBackdrop();

    Anchor anchor() const;
    void restore(const Anchor &anchor);
    qint64 maxOffset() const;
    void setOffset(qint64 offset);
    void syncScrollBar();
    void afterScroll();
    void animateOffset(qint64 to, int ms);
    void setWindow(std::optional<qint64> windowEnd);
    void setHighlight(bool on);
    void updateSetting();
    QRect rowRect(qsizetype row) const;
    qsizetype rowAtPoint(const QPoint &point) const;
    std::optional<qsizetype> rowOfMessage(qint64 messageId) const;
    void act(qsizetype row, const ChatRowHit &hit);
    // Opens, saves or plays an attachment of the row's message.
    void actOnAttachment(const Message &message, const ChatRowHit &hit);
    VoiceTrack *voiceTrack(const Message &message, const AttachmentRef &attachment);
    // Lays out again the rows whose message carries the attachment (a picture arrived, a player changed),
    // keeping the reader's place.
    void relayoutRowsWith(qint64 attachmentId);
    // Toggles my reaction through the action runner.
    void react(const Message &message, const QString &emoji);
    // Picks an emoji with the full picker and reacts with it.
    void pickReaction(const Message &message);
    // The hover bar follows the pointer, and its bubble as the list moves.
    void hoverAt(const QPoint &point);
    void followHover();
    QWidget *hoverBar(const Message &message, const std::function<void()> &close);
    void showMenu(qsizetype row);
    qsizetype rowOfKey(const QString &key) const;
    qsizetype currentRow() const { return rowOfKey(_currentKey); }
    // Makes a row's item current (loading older rows to reach it) and, unless told not to, brings it into view.
    void setCurrent(qsizetype row, int item, bool bringIntoView = true);
    // Scrolls the least that shows a part of a row (the whole row when the part is null).
    void reveal(qsizetype row, const QRect &part);
    // Acts on the current row's item from the keyboard.
    void activate(qsizetype row, int item);
    // Moves the voice message whose wave is the current item by the step; false when the wave is not current.
    bool seekVoiceByKey(qsizetype row, qint64 stepMs);
    // Tells a screen reader which item the keyboard is on.
    void announceCurrent();
    void paintFocus(QPainter &painter);
    // Swiping a bubble sideways by finger or pen (a mouse never swipes).
    void swipeFrom(const QMouseEvent &event);
    bool swipeMove(const QMouseEvent &event);
    bool swipeRelease();
    void paintSwipeSign(QPainter &painter, const QRect &row) const;
    const Message &messageAt(qsizetype row) const { return _all[_shown.shown[_shown.shown.size() - 1 - row]]; }
    qsizetype rowCount() const { return _shown.shown.size(); }

    AppState &_state;
    const qint64 _conversationId;
    QList<Message> _all;
    DisplayedMessages _shown;
    QList<KeyNote> _notes;
    BubbleSetting _setting;
    QList<LoadedRow> _rows;
    RowStack _stack;
    QHash<QString, std::shared_ptr<MessageRow>> _pieces;
    AttachmentPictures *_pictures;
    std::unordered_map<qint64, std::unique_ptr<VoiceTrack>> _voices;  // by attachment id
    BubbleBackdrop _backdrop;
    bool _sized = false;
    bool _capturing = false;
    bool _backdropDue = false;

    qint64 _offset = 0;
    int _width = 0;
    bool _syncing = false;
    QPointer<QVariantAnimation> _scroll;

    std::optional<qint64> _windowEnd;
    std::optional<qint64> _focusId;
    bool _highlightOn = false;
    qreal _highlight = 0;
    QPointer<QVariantAnimation> _highlightFade;
    TimerHandle _highlightTimer;
    TimerHandle _longPress;
    QPoint _pressAt;
    bool _pressed = false;

    // The bubble that a finger or pen drags, and how far.
    struct Swipe {
        QString key;
        qint64 messageId = 0;
        SwipeToAct act;
        QPoint last;
        bool dragging = false;
    };
    std::optional<Swipe> _swipe;
    QPointer<QVariantAnimation> _swipeBack;

    QString _currentKey;
    int _currentItem = -1;

    ToEndButton *_toEnd;
    HoverActions *_hover;
    QString _hoverKey;  // of the bubble under the pointer
    qint64 _measured = 0;
};
