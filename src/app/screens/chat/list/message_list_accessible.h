#pragma once

#include <QAccessibleWidget>
#include <QHash>

class MessageListView;

// What a screen reader sees of the message list: a list whose items are the
// rows in view, oldest first as they are read, each with the text of its
// chips and message.
class MessageListAccessible : public QAccessibleWidget {
public:
    explicit MessageListAccessible(MessageListView *list);
    ~MessageListAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    // Makes this interface for message lists.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    MessageListView *list() const;

    mutable QHash<qint64, QAccessible::Id> _rows;  // by message id
};
