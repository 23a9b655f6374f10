#pragma once

#include "api/conversation.h"
#include "api/message.h"
#include "screens/chat/rows/chat_row_piece.h"

#include <QColor>
#include <QLocale>
#include <QRect>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

class AppState;
class GlassBackdrop;
class BubbleText;

// What the bubbles of one list share.
struct BubbleSetting {
    AppState *state = nullptr;
    Conversation conversation;
    qint64 myId = 0;
    QLocale locale;
    std::optional<QString> searchQuery;
    int windowWidth = 1200;
    double textScale = 1.0;
    const GlassBackdrop *backdrop = nullptr;
};

// One ordinary message of a conversation, painted as a row: the glass bubble
// on its sender's side with the sender line, placeholders, forwarded mark,
// reply quote, sending bar, text and time footer, then the reactions pill and,
// for my failed sends, the failed bar.
class MessageBubble : public ChatRowPiece {
public:
    MessageBubble(const BubbleSetting &setting, Message message, bool startsRun);
    ~MessageBubble() override;

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    QString accessibleText() const override;

    // The sender colour of a user id in groups.
    static QColor senderColor(qint64 userId, bool dark);
    // The bubble's surface, relative to the row (empty for a jumbo emoji text).
    QRect bubbleRect() const { return _bubble; }

private:
    struct Block;
    void layout(int width);
    QString footerText() const;
    void paintFooter(QPainter &painter, const QRect &box, const QColor &color) const;

    const BubbleSetting &_setting;
    Message _message;
    bool _startsRun;
    bool _mine;
    bool _showSender;
    int _jumbo;
    std::unique_ptr<BubbleText> _text;
    std::vector<std::unique_ptr<ChatRowPiece>> _extras;  // ticks, pill, sending bar
    ChatRowPiece *_ticks = nullptr;
    ChatRowPiece *_pill = nullptr;
    ChatRowPiece *_sendingBar = nullptr;

    int _width = -1;
    int _height = 0;
    QRect _bubble;     // the glass surface
    QRect _content;    // inside it
    QRect _textRect;
    QRect _footer;
    QRect _pillRect;
    QRect _barRect;
    QRect _avatar;
    QRect _failed;     // the failed bar
    QList<QPair<QRect, ChatRowHit>> _buttons;  // of the failed bar
    int _senderHeight = 0;
    int _forwardHeight = 0;
    int _quoteHeight = 0;
};
