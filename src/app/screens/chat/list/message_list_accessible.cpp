#include "screens/chat/list/message_list_accessible.h"

#include "screens/chat/list/message_list_view.h"

#include <QPointer>

#include <algorithm>

namespace {

// One row in view, known by its message id; it reads the list again whenever asked.
class RowAccessible : public QAccessibleInterface {
public:
    RowAccessible(MessageListView *list, qint64 messageId) : _list(list), _messageId(messageId) {}

    bool isValid() const override { return _list && row().has_value(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_list.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const auto shown = row();
        return kind == QAccessible::Name && shown ? shown->text : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        const auto shown = row();
        return shown && _list ? QRect(_list->viewport()->mapToGlobal(shown->rect.topLeft()), shown->rect.size()) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override { return {}; }

private:
    std::optional<MessageListView::ShownRow> row() const {
        if (!_list)
            return std::nullopt;
        for (const MessageListView::ShownRow &shown : _list->shownRows())
            if (shown.messageId == _messageId)
                return shown;
        return std::nullopt;
    }

    QPointer<MessageListView> _list;
    qint64 _messageId;
};

// The rows in view as they are read: oldest first.
QList<MessageListView::ShownRow> rowsInReadingOrder(const MessageListView *list) {
    QList<MessageListView::ShownRow> rows = list->shownRows();
    std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace

MessageListAccessible::MessageListAccessible(MessageListView *list) : QAccessibleWidget(list, QAccessible::List) {}

MessageListAccessible::~MessageListAccessible() {
    for (const QAccessible::Id id : std::as_const(_rows))
        QAccessible::deleteAccessibleInterface(id);
}

MessageListView *MessageListAccessible::list() const { return static_cast<MessageListView *>(widget()); }

int MessageListAccessible::childCount() const { return int(list()->shownRows().size()); }

QAccessibleInterface *MessageListAccessible::child(int index) const {
    const QList<MessageListView::ShownRow> rows = rowsInReadingOrder(list());
    if (index < 0 || index >= rows.size())
        return nullptr;
    // One interface per message, kept while the list lives: screen readers hold on to what they were given.
    const qint64 messageId = rows[index].messageId;
    auto found = _rows.constFind(messageId);
    if (found == _rows.cend())
        found = _rows.insert(messageId, QAccessible::registerAccessibleInterface(new RowAccessible(list(), messageId)));
    return QAccessible::accessibleInterface(*found);
}

int MessageListAccessible::indexOfChild(const QAccessibleInterface *child) const {
    const QList<MessageListView::ShownRow> rows = rowsInReadingOrder(list());
    for (int i = 0; i < rows.size(); ++i)
        if (const auto found = _rows.constFind(rows[i].messageId);
            found != _rows.cend() && QAccessible::accessibleInterface(*found) == child)
            return i;
    return -1;
}

QAccessibleInterface *MessageListAccessible::childAt(int x, int y) const {
    const QPoint at = list()->viewport()->mapFromGlobal(QPoint(x, y));
    const QList<MessageListView::ShownRow> rows = rowsInReadingOrder(list());
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].rect.contains(at))
            return child(i);
    return nullptr;
}

QAccessibleInterface *MessageListAccessible::factory(const QString &className, QObject *object) {
    if (className == QLatin1String("MessageListView") && object && object->isWidgetType())
        return new MessageListAccessible(static_cast<MessageListView *>(object));
    return nullptr;
}
