#pragma once

#include "screens/chat/rows/chat_row_item.h"

#include <memory>
#include <vector>

// The pieces of one message's row stacked top to bottom: its day chip and
// key-change chips, the message itself, and under the newest message the key
// changes after it. `main` is the message's own piece.
class MessageRow : public ChatRowPiece {
public:
    MessageRow(std::vector<std::unique_ptr<ChatRowPiece>> above, std::unique_ptr<ChatRowPiece> main,
               std::vector<std::unique_ptr<ChatRowPiece>> below);

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    std::optional<QRect> bubbleRect() const override;
    QList<ChatRowItem> items() const override;
    QString accessibleText() const override;

private:
    struct Placed {
        ChatRowPiece *piece;
        int top;
        int height;
    };

    std::vector<std::unique_ptr<ChatRowPiece>> _pieces;  // in order
    std::vector<Placed> _placed;
    int _width = -1;
    int _height = 0;
};
