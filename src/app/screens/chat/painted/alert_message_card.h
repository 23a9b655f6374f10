#pragma once

#include "api/message.h"
#include "screens/chat/rows/chat_row_item.h"
#include "toolkit/theme.h"

#include <QColor>
#include <QLocale>
#include <QRectF>

#include <memory>
#include <optional>

struct ChatPieceContext;

// The icon and colour of an administrator alert, by its state and kind.
struct AlertLook {
    QString icon;
    QColor color;

    bool operator==(const AlertLook &) const = default;
};
AlertLook alertLook(const AdminAlert &alert, const toolkit::Theme &theme);

// An administrator alert from the service, as a card at the start side: a bar and an icon in the alert's colour,
// the title, the body and its closing https link (hit "link" with the address), and the time. Anywhere else on
// the card the hit is "alert-actions", which the list honours for a secondary click or a long press only.
// A message that does not read as an alert shows nothing (height 0). Every text is plain text.
class AlertMessageCard : public ChatRowPiece {
public:
    AlertMessageCard(const Message &message, const ChatPieceContext &context);
    ~AlertMessageCard() override;

    const std::optional<AdminAlert> &alert() const { return _alert; }

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    // Its link; the alert's actions are the row's menu.
    QList<ChatRowItem> items() const override;
    QString accessibleText() const override;

private:
    struct Block;  // one laid-out text of the card
    qreal layOutBlock(Block &block, qreal top, qreal width);

    std::optional<AdminAlert> _alert;
    AlertLook _look;
    toolkit::Theme _theme;
    QString _time;
    std::unique_ptr<Block> _title;
    std::unique_ptr<Block> _body;
    std::unique_ptr<Block> _link;
    std::unique_ptr<Block> _timeBlock;
    int _width = -1;
    int _height = 0;
    QRectF _card;
    QRectF _linkRect;
};
