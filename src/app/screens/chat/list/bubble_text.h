#pragma once

#include "screens/chat/rows/chat_row_piece.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QTextLayout>

#include <optional>

// The text of a bubble, wrapped, with its emoji in colour, search hits marked
// and links underlined; it ends with room for the bubble's time footer.
class BubbleText : public ChatRowPiece {
public:
    BubbleText(QString text, QFont font, QColor color, QSize footerReserve, std::optional<QString> searchQuery);

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    QString accessibleText() const override { return _text; }

    // The width the text takes at most `width` wide, footer room included.
    int usedWidth() const { return _usedWidth; }

private:
    QString _text;
    QFont _font;
    QColor _color;
    QSize _reserve;
    QTextLayout _layout;
    QList<QPair<int, int>> _links;  // start, length
    int _width = -1;
    int _height = 0;
    int _usedWidth = 0;
};
