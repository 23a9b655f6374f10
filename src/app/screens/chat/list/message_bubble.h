#pragma once

#include "api/conversation.h"
#include "api/message.h"
#include "screens/chat/painted/paint_context.h"
#include "screens/chat/rows/chat_row_item.h"

#include "screens/chat/list/glass_bubble.h"

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QLocale>
#include <QRect>
#include <QSet>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

class AppState;
class AttachmentPictures;
class AttachmentView;
class ExpandableText;
class ReactionsPill;
class SendingBar;
class VoiceTrack;
class VoiceView;

namespace seasonal {
class SnowCapPicture;
}

// What the bubbles of one list share.
struct BubbleSetting {
    AppState *state = nullptr;
    Conversation conversation;
    ChatPieceContext context;  // locale, theme, people and text size
    std::optional<QString> searchQuery;
    int windowWidth = 1200;
    const BubbleBackdrop *backdrop = nullptr;
    bool scenery = false;  // a wallpaper or the winter scenery lies behind the list
    bool winter = false;   // the winter season: a bubble that starts a run wears a cap of snow
    AttachmentPictures *pictures = nullptr;  // the decoded pictures of the list's attachments
    // The player of a voice message's recording, made on first ask and kept by the list.
    std::function<VoiceTrack *(const Message &, const AttachmentRef &)> voiceTrack;
};

// One ordinary message of a conversation, painted as a row: the glass bubble
// on its sender's side with the sender line, placeholders, forwarded mark,
// reply quote, sending bar, attachments, text and time footer, then the reactions pill and,
// for my failed sends, the failed bar.
class MessageBubble : public ChatRowPiece {
public:
    MessageBubble(const BubbleSetting &setting, Message message, bool startsRun);
    ~MessageBubble() override;

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    std::optional<QRect> bubbleRect() const override;
    // The text's links and read-more control, the reactions pill, and a failed send's retry and discard buttons.
    QList<ChatRowItem> items() const override;
    QString accessibleText() const override;

    // The sender colour of a user id in groups.
    static QColor senderColor(qint64 userId, bool dark);
    // How many emoji a text holds when it is nothing but one to three emoji (white space aside), else 0.
    static int jumboEmojiCount(const QString &text);
    // The seed of a message's cap of snow, the same for the message on every build: its id and its
    // client id's hash, taken where the cap's outline repeats (every 997).
    static int capSeed(const Message &message);

private:
    void addAttachments(const QColor &color);
    void layout(int width);
    QString footerText() const { return _footerText; }
    QFont footerFont() const;
    // The time and marks in `color`, the status ticks in `ticks`.
    void paintFooter(QPainter &painter, const QRect &box, const QColor &color, const QColor &ticks) const;
    void paintQuote(QPainter &painter, const QRect &box, const QColor &color) const;
    void paintFailedBar(QPainter &painter) const;
    // The bubble's fill and rim, drawn once into a picture that scrolling only copies.
    const QPixmap &surface(qreal devicePixelRatio);

    const BubbleSetting &_setting;
    Message _message;
    bool _startsRun;
    bool _mine;
    bool _showSender;
    bool _starred;
    int _jumbo;
    std::optional<QString> _placeholder;
    QString _footerText;  // "edited · " and the time
    std::unique_ptr<ExpandableText> _text;
    std::unique_ptr<ReactionsPill> _pill;
    std::unique_ptr<SendingBar> _sendingBar;
    // The attachments in order: each a voice player or an attachment view.
    struct AttachmentPart {
        std::unique_ptr<AttachmentView> file;
        std::unique_ptr<VoiceView> voice;
        QRect rect;
        ChatRowPiece &piece() const;
    };
    std::vector<AttachmentPart> _parts;
    std::unique_ptr<seasonal::SnowCapPicture> _cap;  // made once per width, theme and pixel ratio

    int _width = -1;
    int _height = 0;
    QRect _bubble;     // the glass surface
    GlassBubbleShape _shape;
    QPainterPath _outline;  // of _bubble, with its tail
    QRect _surfaceRect;     // the outline's bounds and a pixel around for the rim's anti-aliasing
    QPixmap _surface;       // the fill and rim of _outline, drawn once per layout
    QRect _content;    // inside it
    QRect _textRect;
    QRect _footer;     // the time footer's box
    QRect _pillRect;
    QRect _barRect;
    QRect _avatar;
    QRect _failed;     // the failed bar
    QList<QPair<QRect, ChatRowHit>> _buttons;  // of the failed bar
    int _senderHeight = 0;
    int _forwardHeight = 0;
    int _quoteHeight = 0;
};
