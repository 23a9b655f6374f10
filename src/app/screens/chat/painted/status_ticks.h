#pragma once

#include "api/conversation.h"
#include "api/message.h"
#include "screens/chat/rows/chat_row_item.h"

#include <QColor>
#include <QLocale>
#include <QRectF>

// Where one of my messages stands: not sent (failed), being sent, stored by the service, received by every
// other active member, read by every other active member.
enum class TickState { failed, pending, sent, delivered, read };

// A member's mark counts when it reaches the message's id; absent marks count as 0. Read is tested before
// delivered, and both need at least one other active member.
TickState tickState(const Message &message, const Conversation &conversation, qint64 myId);

// What a screen reader says of the state ("Read", "Delivered"...).
QString tickText(TickState state, const QLocale &locale);

// The state as an icon in a size×size box: an error sign or a clock one pixel smaller, one tick, two ticks; two
// light blue ticks when read. The colour is the bubble's text colour.
void paintTicks(QPainter &painter, const QRectF &box, TickState state, const QColor &color);

// The ticks as a piece of their own, e.g. for the conversation list (size 18) or a gallery.
class StatusTicks : public ChatRowPiece {
public:
    StatusTicks(TickState state, QColor color, QLocale locale, int size = 15);

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    QString accessibleText() const override;

private:
    TickState _state;
    QColor _color;
    QLocale _locale;
    int _size;
};
