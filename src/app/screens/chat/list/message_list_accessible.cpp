/*
 * Presents the message list to assistive technology as a tree: the list, the rows in view, and the
 * items of each row. Row and item interfaces hold no content, just the list, the row's key and,
 * for an item, its index, and look the row up in shownRows() when asked. The list's interface
 * hands out both kinds through _rows and _items, so children and parents reach each other through
 * it. Actions go back to the view by key, and focus follows the view's current key and item.
 */
#include "screens/chat/list/message_list_accessible.h"

#include "screens/chat/list/message_list_view.h"

#include <algorithm>

namespace {

using ShownRow = MessageListView::ShownRow;

// Returns a copy of the row. A null list counts as one without the row, so the validity checks
// built on this answer false instead of dereferencing it.
std::optional<ShownRow> shownRow(const MessageListView *list, const QString &key) {
    if (!list)
        return std::nullopt;
    for (const ShownRow &shown : list->shownRows())
        if (shown.key == key)
            return shown;
    return std::nullopt;
}

// The rows in view as they are read: oldest first.
QList<ShownRow> rowsInReadingOrder(const MessageListView *list) {
    QList<ShownRow> rows = list->shownRows();
    // The view gives its rows newest first. With three rows shown, the view's row 2 becomes child
    // 0 here; child() and indexOfChild() must both use this order to agree.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// Something of a row's, read from the list whenever asked.
class RowPartAccessible : public toolkit::PaintedItemAccessible {
public:
    RowPartAccessible(MessageListView *list, QString key) : PaintedItemAccessible(list), _key(std::move(key)) {}

protected:
    MessageListView *list() const { return static_cast<MessageListView *>(widget()); }
    const MessageListAccessible *listInterface() const {
        // The cast yields null when the list has some other interface, so callers check the result
        // before using it.
        return list() ? dynamic_cast<MessageListAccessible *>(QAccessible::queryAccessibleInterface(list())) : nullptr;
    }
    std::optional<ShownRow> row() const { return shownRow(list(), _key); }
    // The keyboard is on this row, on this item of it (-1: the message).
    bool current(int item) const {
        // Dereferences the list unchecked: callers must first have found their row or item, which
        // rules out a null list.
        return list()->hasFocus() && list()->currentKey() == _key && list()->currentItem() == item;
    }
    QRect onScreen(const QRect &rect) const { return PaintedItemAccessible::onScreen(list()->viewport(), rect); }

    QString _key;
};

// One thing on a message that a person can act on.
class ItemAccessible : public RowPartAccessible {
public:
    ItemAccessible(MessageListView *list, QString key, int index) : RowPartAccessible(list, std::move(key)), _index(index) {}

    bool isValid() const override { return item().has_value(); }
    QAccessibleInterface *parent() const override {
        // Asks the list's interface for the row instead of making one, so that parent and child
        // refer to the same objects.
        const MessageListAccessible *owner = listInterface();
        return owner ? owner->rowInterface(_key) : nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        const auto shown = item();
        return kind == QAccessible::Name && shown ? shown->name : QString();
    }
    QRect rect() const override {
        const auto shown = item();
        return shown ? onScreen(shown->rect) : QRect();
    }
    QAccessible::Role role() const override {
        const auto shown = item();
        // Every action other than a link, a voice message's seek included, is presented as a
        // button.
        return shown && shown->hit.action == QLatin1String("link") ? QAccessible::Link : QAccessible::Button;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!item())
            return state;
        state.focusable = true;
        state.focused = current(_index);
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString &name) override {
        if (!item())
            return;
        // Activating acts on the item without moving the current one, whereas focusing also gives
        // the list the keyboard.
        if (name == pressAction())
            list()->activateItem(_key, _index);
        else if (name == setFocusAction())
            list()->focusItem(_key, _index);
    }

private:
    std::optional<ChatRowItem> item() const {
        const auto shown = row();
        // A row can lose items while this interface lives on: index 2 of a row now holding two
        // items finds nothing, and isValid() turns false. The index must not be negative.
        if (!shown || _index >= shown->items.size())
            return std::nullopt;
        return shown->items[_index];
    }

    int _index;
};

// One row in view, known by its key, with its items as children.
class RowAccessible : public RowPartAccessible {
public:
    using RowPartAccessible::RowPartAccessible;

    bool isValid() const override { return row().has_value(); }
    int childCount() const override {
        const auto shown = row();
        return shown ? int(shown->items.size()) : 0;
    }
    QAccessibleInterface *child(int index) const override {
        const MessageListAccessible *owner = listInterface();
        return owner && index >= 0 && index < childCount() ? owner->itemInterface(_key, index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        // Compares pointers, which works only while itemInterface() returns the same object for
        // the same key and index.
        for (int index = 0; index < childCount(); ++index)
            if (this->child(index) == child)
                return index;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        const auto shown = row();
        if (!shown)
            return nullptr;
        // Item rectangles are in viewport coordinates, so the screen point is mapped there first.
        // A point on the row but outside its items gives null.
        const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
        for (int index = 0; index < shown->items.size(); ++index)
            if (shown->items[index].rect.contains(at))
                return child(index);
        return nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        const auto shown = row();
        return kind == QAccessible::Name && shown ? shown->text : QString();
    }
    QRect rect() const override {
        const auto shown = row();
        return shown ? onScreen(shown->rect) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!row())
            return state;
        state.focusable = true;
        // -1 stands for the message itself, so the row is not reported as focused while one of its
        // items is.
        state.focused = current(-1);
        return state;
    }
    QStringList actionNames() const override { return {showMenuAction(), setFocusAction()}; }
    void doAction(const QString &name) override {
        if (!row())
            return;
        if (name == showMenuAction())
            list()->showRowMenu(_key);
        else if (name == setFocusAction())
            list()->focusItem(_key, -1);
    }
};

} // namespace

MessageListAccessible::MessageListAccessible(MessageListView *list) : QAccessibleWidget(list, QAccessible::List) {}

MessageListView *MessageListAccessible::list() const { return static_cast<MessageListView *>(widget()); }

QAccessibleInterface *MessageListAccessible::rowInterface(const QString &rowKey) const {
    return _rows.get(rowKey, [this, &rowKey] { return new RowAccessible(list(), rowKey); });
}

QAccessibleInterface *MessageListAccessible::itemInterface(const QString &rowKey, int item) const {
    // An item is identified by its position, not its content: when a row's items change, the
    // interface for index 1 speaks for whatever is there now.
    return _items.get({rowKey, item}, [this, &rowKey, item] { return new ItemAccessible(list(), rowKey, item); });
}

// Counts just the rows in view, so the number can change as the list scrolls.
int MessageListAccessible::childCount() const { return int(list()->shownRows().size()); }

QAccessibleInterface *MessageListAccessible::child(int index) const {
    const QList<ShownRow> rows = rowsInReadingOrder(list());
    return index >= 0 && index < rows.size() ? rowInterface(rows[index].key) : nullptr;
}

int MessageListAccessible::indexOfChild(const QAccessibleInterface *child) const {
    // The key is looked up first, then its place among the rows now in view. An interface whose
    // row has left the view gives -1, as does one that _rows does not know.
    const std::optional<QString> key = _rows.keyOf(child);
    if (!key)
        return -1;
    const QList<ShownRow> rows = rowsInReadingOrder(list());
    const auto found = std::ranges::find(rows, *key, &ShownRow::key);
    return found != rows.end() ? int(found - rows.begin()) : -1;
}

QAccessibleInterface *MessageListAccessible::childAt(int x, int y) const {
    const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
    for (const ShownRow &row : list()->shownRows())
        if (row.rect.contains(at))
            return rowInterface(row.key);
    return nullptr;
}

QAccessibleInterface *MessageListAccessible::focusChild() const {
    // A current message scrolled out of view has no focused child, even while the list keeps the
    // keyboard. announceCurrent() relies on this answer and then sends no focus event.
    if (!list()->hasFocus() || !shownRow(list(), list()->currentKey()))
        return nullptr;
    const int item = list()->currentItem();
    return item >= 0 ? itemInterface(list()->currentKey(), item) : rowInterface(list()->currentKey());
}

QAccessibleInterface *MessageListAccessible::factory(const QString &className, QObject *object) {
    // The name must match the view's class name, since the static cast below rests on it.
    // Returning null for other classes leaves them to Qt's other factories.
    if (className == QLatin1String("MessageListView") && object && object->isWidgetType())
        return new MessageListAccessible(static_cast<MessageListView *>(object));
    return nullptr;
}
