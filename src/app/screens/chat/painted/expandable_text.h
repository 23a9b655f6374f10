#pragma once

#include "screens/chat/painted/text_block.h"
#include "screens/chat/painted/text_spans.h"
#include "screens/chat/rows/chat_row_item.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLocale>
#include <QRectF>
#include <QSize>

#include <optional>

struct ChatPieceContext;

// How a message text looks inside its bubble.
struct MessageTextStyle {
    QFont font;         // 15 px, times the conversation's text scale
    QColor color;       // the bubble's text colour
    QColor accent;      // the read-more control
    QSize footerReserve; // room kept free at the end of the text for the bubble's time footer

    // A bubble's text: 15 px in the conversation's text scale.
    static MessageTextStyle forBubble(const ChatPieceContext &context, QColor color, QColor accent, QSize footerReserve);
};

// The text of a message in its bubble, laid out once per width on one QTextLayout: links underlined (hit "link"
// with the address), hits of the conversation's search marked, emoji in the colour font, right-to-left
// paragraphs set from the right. A long text shows an excerpt, fading out at its bottom, with a "read more"
// control (hit "read-more"); whether the whole text shows is the caller's (see expanded_messages), except that a
// search hit beyond the excerpt always shows the whole text. The bubble paints its footer into footerRect().
// Every text is plain text.
//
// On "read-more" the list calls expanded_messages::toggle with the message id, passes the new state to
// setExpanded, measures the row again and keeps the text's top edge where it was.
class ExpandableText : public ChatRowPiece {
public:
    ExpandableText(qint64 messageId, QString text, MessageTextStyle style, QLocale locale);

    void setSearchQuery(const std::optional<QString> &query);
    void setExpanded(bool expanded);

    qint64 messageId() const { return _messageId; }
    // The text is long enough to be cut.
    bool hasControl() const { return _excerpt.has_value(); }
    // The whole text shows (no excerpt, expanded, or a search hit beyond the excerpt).
    bool showsWhole() const;

    int heightForWidth(int width) override;
    // The width the laid-out content needs at most (the widest line, the footer, the control), after
    // heightForWidth: a bubble shrinks to it and lays the text out again at that width.
    int naturalWidth() const { return _naturalWidth; }
    // Where the bubble's time footer goes, relative to the piece, after heightForWidth.
    QRect footerRect() const { return _footerRect; }
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    // Its links as far as they show, then the read-more control.
    QList<ChatRowItem> items() const override;
    QString accessibleText() const override;

private:
    void invalidate() { _width = -1; }
    void layOut(int width);
    QString shownText() const;
    // The units of the message text that show (the excerpt's "…" is not one of them).
    qsizetype visibleLength() const;
    void paintText(QPainter &painter, const QPointF &origin) const;
    void paintControl(QPainter &painter, const QPointF &origin) const;
    // The faded bottom strip of the excerpt, drawn once per layout and screen density.
    const QImage &fadeStrip(qreal fadeTop, qreal ratio) const;

    qint64 _messageId;
    QString _text;
    MessageTextStyle _style;
    QLocale _locale;
    std::optional<QString> _excerpt;
    // Found in the whole text: a link that the excerpt cuts still opens its whole address.
    QList<TextLink> _links;
    QList<TextRange> _hits;
    bool _expanded = false;

    int _width = -1;
    int _height = 0;
    int _naturalWidth = 0;
    TextBlock _block;
    qreal _textHeight = 0;
    QRectF _controlRect;     // the read-more touch area
    TextBlock _controlLabel;
    QRect _footerRect;
    mutable QImage _fadeStrip;
};
