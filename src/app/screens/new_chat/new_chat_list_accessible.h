#pragma once

#include "toolkit/painted_item_accessible.h"

#include <QAccessibleWidget>

class NewChatList;

// What a screen reader sees of the new-chat list: a list whose items are its
// lines. Action and contact rows are list items that open by their default
// action as by a click; title lines are headings; the empty note is a label.
class NewChatListAccessible : public QAccessibleWidget {
public:
    explicit NewChatListAccessible(NewChatList *list);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    NewChatList *list() const;

    mutable toolkit::PaintedItemInterfaces<QString> _lines;  // by the line's key
};
