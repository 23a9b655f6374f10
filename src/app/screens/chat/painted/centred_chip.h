#pragma once

#include "screens/chat/painted/text_block.h"
#include "screens/chat/rows/chat_row_item.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

#include <optional>

// A short centred text on an optional pill across a conversation: the shared shape of the system message,
// key-change and day chips. The text wraps inside the pill and is always plain text; its emoji are in colour.
struct CentredChipLook {
    QFont font;
    QColor textColor;
    std::optional<QColor> pill;  // none: the text stands alone
    QMargins outside;            // between the row's edges and the pill
    QMargins inside;             // between the pill and its content
    qreal radius = 12;
    QString icon;                // a leading icon, by name, or none
    QColor iconColor;
    int iconSize = 16;
    int iconGap = 8;
};

class CentredChip : public ChatRowPiece {
public:
    CentredChip(QString text, CentredChipLook look, ChatRowHit hit = {});

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    // The chip's hit on the pill; nothing around it.
    ChatRowHit hitAt(const QPoint &point) const override;
    // The pill, when a tap on it does something.
    QList<ChatRowItem> items() const override;
    QString accessibleText() const override { return _text; }

    const QString &text() const { return _text; }

private:
    int iconRoom() const;

    QString _text;
    CentredChipLook _look;
    ChatRowHit _hit;
    int _width = -1;
    int _height = 0;
    TextBlock _block;
    QRectF _pill;      // relative to the row
    QSizeF _textSize;
};
