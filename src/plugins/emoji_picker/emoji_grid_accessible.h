#pragma once

#include <QAccessibleWidget>
#include <QHash>

class EmojiGrid;

// What a screen reader sees of an emoji grid: a list whose items are its
// emoji, each named in the interface language, which a press chooses.
class EmojiGridAccessible : public QAccessibleWidget {
public:
    explicit EmojiGridAccessible(EmojiGrid *grid);
    ~EmojiGridAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // Makes this interface for emoji grids.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

private:
    EmojiGrid *grid() const;

    mutable QHash<QString, QAccessible::Id> _items;  // by emoji
};
