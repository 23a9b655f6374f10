#pragma once

#include "toolkit/painted_item_accessible.h"

#include <QAccessibleWidget>
#include <QPair>

class MessageListView;

// What a screen reader sees of the message list: a list whose items are the
// rows in view, oldest first as they are read, each with the text of its
// chips and message, its menu and, as its children, what a person can act on
// (links, read more, the reactions, retry, help and discard of a failed send), each
// with its role, name and default action. The keyboard's current message or
// item is the focused one while the list has the focus.
class MessageListAccessible : public QAccessibleWidget {
public:
    explicit MessageListAccessible(MessageListView *list);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // The interfaces of a row and of one of its items, by the row's key.
    QAccessibleInterface *rowInterface(const QString &rowKey) const;
    QAccessibleInterface *itemInterface(const QString &rowKey, int item) const;

    // Makes this interface for message lists.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    MessageListView *list() const;

    mutable toolkit::PaintedItemInterfaces<QString> _rows;
    mutable toolkit::PaintedItemInterfaces<QPair<QString, int>> _items;
};
