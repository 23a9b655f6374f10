#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QPainter;

// What a tap at a point of a painted piece asks for. An empty action means nothing lies there.
// Actions name what the row hands back to the conversation screen, e.g. "link" (value: the address),
// "read-more", "reaction" (value: the emoji), "key-change" (value: the user id), "alert-actions".
struct ChatRowHit {
    QString action;
    QString value;

    bool isEmpty() const { return action.isEmpty(); }
    bool operator==(const ChatRowHit &) const = default;
};

// One thing on a painted piece that a person can act on: where it lies (relative to the piece), what acting on it
// asks for (what a tap there gives), and what a screen reader calls it.
struct ChatRowItem {
    QRect rect;
    ChatRowHit hit;
    QString name;

    bool operator==(const ChatRowItem &) const = default;
};

// One painted piece of a message row: a bubble, a chip, a card, a block of text. The message list measures a
// piece for a width, then paints it into a rectangle of that width; it keeps pieces only for the rows in view.
class ChatRowPiece {
public:
    virtual ~ChatRowPiece() = default;

    // Height at this width. The piece keeps its layout for the last width asked.
    virtual int heightForWidth(int width) = 0;
    // Paints into rect, whose width was last passed to heightForWidth.
    virtual void paint(QPainter &painter, const QRect &rect) = 0;
    // What lies at this point, relative to the top left of the rectangle last painted.
    virtual ChatRowHit hitAt(const QPoint &point) const {
        Q_UNUSED(point);
        return {};
    }
    // Where the piece's message bubble lies, relative to the top left of the rectangle last painted; none for
    // pieces without one.
    virtual std::optional<QRect> bubbleRect() const { return std::nullopt; }
    // What a person can act on, in reading order, once the piece is laid out: what the keyboard and a screen
    // reader reach without a pointer.
    virtual QList<ChatRowItem> items() const { return {}; }
    // The text a screen reader speaks for the piece.
    virtual QString accessibleText() const = 0;
};
