#pragma once

#include "toolkit/painted_item_accessible.h"

#include <QAccessibleWidget>

class ChatListView;
struct TileView;
class QLocale;

// What a screen reader hears of a conversation row: its title, unread count,
// last message with its delivery state, and time.
QString spokenTile(const TileView &tile, const QLocale &locale);

// What a screen reader sees of the conversation list: a list whose items are
// its rows, each named by what it shows, selected when it is the open
// conversation, opened by its default action as by a click, its menu shown
// by its menu action as by a secondary click.
class ChatListAccessible : public QAccessibleWidget {
public:
    explicit ChatListAccessible(ChatListView *list);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    // Makes this interface for conversation lists.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    ChatListView *list() const;

    mutable toolkit::PaintedItemInterfaces<QString> _rows;  // by the row's key
};
