/*
 * Puts several pieces under one another so that they act as one. Measuring gives each piece a top
 * and a height within the row, and points, bubble and item rectangles are shifted by that top on
 * their way in or out. heightForWidth must therefore run before hitAt, bubbleRect or items, which
 * find nothing without it; paint measures by itself when the width differs.
 */
#include "screens/chat/list/message_row.h"

#include <QStringList>

MessageRow::MessageRow(std::vector<std::unique_ptr<ChatRowPiece>> above, std::unique_ptr<ChatRowPiece> main,
                       std::vector<std::unique_ptr<ChatRowPiece>> below)
    : _pieces(std::move(above)) {
    _pieces.push_back(std::move(main));
    for (auto &piece : below)
        _pieces.push_back(std::move(piece));
}

int MessageRow::heightForWidth(int width) {
    _width = width;
    _placed.clear();
    int top = 0;
    for (const auto &piece : _pieces) {
        const int height = piece->heightForWidth(width);
        _placed.push_back({piece.get(), top, height});
        top += height;
    }
    _height = top;
    return _height;
}

void MessageRow::paint(QPainter &painter, const QRect &rect) {
    if (rect.width() != _width)
        heightForWidth(rect.width());
    for (const Placed &placed : _placed)
        placed.piece->paint(painter, QRect(rect.left(), rect.top() + placed.top, rect.width(), placed.height));
}

ChatRowHit MessageRow::hitAt(const QPoint &point) const {
    // The lower edge belongs to the next piece: with heights 30 and 50, y = 30 reaches the second
    // piece as y = 0.
    for (const Placed &placed : _placed)
        if (point.y() >= placed.top && point.y() < placed.top + placed.height)
            return placed.piece->hitAt(point - QPoint(0, placed.top));
    return {};
}

std::optional<QRect> MessageRow::bubbleRect() const {
    // The first piece from the top that has a bubble decides.
    for (const Placed &placed : _placed)
        if (const std::optional<QRect> bubble = placed.piece->bubbleRect())
            return bubble->translated(0, placed.top);
    return std::nullopt;
}

QList<ChatRowItem> MessageRow::items() const {
    QList<ChatRowItem> found;
    for (const Placed &placed : _placed) {
        for (ChatRowItem item : placed.piece->items()) {
            item.rect.translate(0, placed.top);
            found.append(std::move(item));
        }
    }
    return found;
}

QString MessageRow::accessibleText() const {
    QStringList parts;
    for (const auto &piece : _pieces)
        parts.append(piece->accessibleText());
    return parts.join(QLatin1Char('\n'));
}
