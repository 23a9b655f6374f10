#pragma once

#include "api/message.h"
#include "screens/chat/rows/chat_row_item.h"
#include "toolkit/theme.h"

#include <QFont>
#include <QRectF>
#include <QStringList>

// What the pill under a bubble sums up: the three emoji chosen by most users (ties keep the message's order)
// and, when more than one user reacted in all, how many did.
struct ReactionsSummary {
    QStringList emojis;
    int total = 0;  // users over all reactions; shown only above 1

    bool operator==(const ReactionsSummary &) const = default;
};
ReactionsSummary summarizeReactions(const QList<Reaction> &reactions);

// The summary of a message's reactions on a small raised stadium; a tap anywhere gives "reactions", which opens
// the sheet of who chose what.
class ReactionsPill : public ChatRowPiece {
public:
    ReactionsPill(const QList<Reaction> &reactions, const toolkit::Theme &theme, QLocale locale, qreal textScale = 1.0);

    // The pill's own width; the piece paints it at the start of its rectangle.
    int naturalWidth() const;
    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    QList<ChatRowItem> items() const override;
    QString accessibleText() const override;

private:
    QRectF pillRect() const;

    ReactionsSummary _summary;
    toolkit::Theme _theme;
    QLocale _locale;
    QFont _emojiFont;
    QFont _countFont;
};
