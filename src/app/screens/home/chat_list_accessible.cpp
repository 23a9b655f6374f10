#include "screens/home/chat_list_accessible.h"

#include "l10n/l10n.h"
#include "screens/chat/painted/status_ticks.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/chat_list_view.h"

#include <QPointer>

namespace {

// One row of the list, known by its key; it reads the list again whenever asked.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(ChatListView *list, QString key) : _list(list), _key(std::move(key)) {}

    bool isValid() const override { return row() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_list.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const int at = row();
        if (kind != QAccessible::Name || at < 0)
            return {};
        const ChatListEntry &entry = model()->entry(at);
        switch (entry.item.kind) {
        case ChatItemKind::conversation:
            return spokenTile(model()->tile(at), _list->locale());
        case ChatItemKind::hit:
            return model()->hit(at).title;
        default:
            return entry.text;
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        const int at = row();
        if (at < 0)
            return {};
        const QRect shown = _list->visualRect(model()->index(at));
        return {_list->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const int at = row();
        if (at < 0)
            return state;
        state.focusable = true;
        state.focused = _list->hasFocus() && _list->currentIndex().row() == at;
        if (model()->entry(at).item.kind == ChatItemKind::conversation) {
            const TileView &tile = model()->tile(at);
            state.selectable = true;
            state.selected = tile.selected.value_or(tile.open);
        }
        const QRect shown = _list->visualRect(model()->index(at));
        state.invisible = !_list->viewport()->rect().intersects(shown);
        state.offscreen = state.invisible;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), showMenuAction(), setFocusAction()}; }
    void doAction(const QString &name) override {
        const int at = row();
        if (at < 0)
            return;
        if (name == pressAction())
            _list->activateRow(at);
        else if (name == showMenuAction())
            _list->showRowMenu(at);
        else if (name == setFocusAction())
            _list->focusRow(at);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    ChatItemModel *model() const { return static_cast<ChatItemModel *>(_list->model()); }
    int row() const { return _list ? model()->rowOf(_key) : -1; }

    QPointer<ChatListView> _list;
    QString _key;
};

} // namespace

QString spokenTile(const TileView &tile, const QLocale &locale) {
    QStringList parts{tile.title};
    if (tile.unread > 0)
        parts.append(l10n::tr(locale, QStringLiteral("tray_unread"), {{QStringLiteral("n"), QString::number(tile.unread)}}));
    if (tile.muted)
        parts.append(l10n::tr(locale, QStringLiteral("muted")));
    if (!tile.typing.isEmpty()) {
        parts.append(tile.typing);
    } else {
        if (tile.status)
            parts.append(tickText(*tile.status, locale));
        if (!tile.preview.isEmpty())
            parts.append(tile.sender + tile.preview);
    }
    if (!tile.time.isEmpty())
        parts.append(tile.time);
    return parts.join(QStringLiteral(", "));
}

ChatListAccessible::ChatListAccessible(ChatListView *list) : QAccessibleWidget(list, QAccessible::List) {}

ChatListAccessible::~ChatListAccessible() {
    for (const QAccessible::Id id : std::as_const(_rows))
        QAccessible::deleteAccessibleInterface(id);
}

ChatListView *ChatListAccessible::list() const { return static_cast<ChatListView *>(widget()); }

int ChatListAccessible::childCount() const { return list()->model()->rowCount(); }

QAccessibleInterface *ChatListAccessible::child(int index) const {
    auto *model = static_cast<ChatItemModel *>(list()->model());
    if (index < 0 || index >= model->rowCount())
        return nullptr;
    // A row the list shows as a widget (the search and filters at the top, the empty state) is that widget.
    if (QWidget *shown = list()->indexWidget(model->index(index)))
        return QAccessible::queryAccessibleInterface(shown);
    // One interface per row, kept while the list lives: screen readers hold on to what they were given.
    const QString key = model->entry(index).item.key;
    auto found = _rows.constFind(key);
    if (found == _rows.cend())
        found = _rows.insert(key, QAccessible::registerAccessibleInterface(new RowAccessible(list(), key)));
    return QAccessible::accessibleInterface(*found);
}

int ChatListAccessible::indexOfChild(const QAccessibleInterface *child) const {
    auto *model = static_cast<ChatItemModel *>(list()->model());
    if (child && child->object())
        for (int row = 0; row < model->rowCount(); ++row)
            if (list()->indexWidget(model->index(row)) == child->object())
                return row;
    for (auto row = _rows.cbegin(); row != _rows.cend(); ++row)
        if (QAccessible::accessibleInterface(row.value()) == child)
            return model->rowOf(row.key());
    return -1;
}

QAccessibleInterface *ChatListAccessible::childAt(int x, int y) const {
    const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
}

QAccessibleInterface *ChatListAccessible::factory(const QString &className, QObject *object) {
    if (className == QLatin1String("ChatListView") && object && object->isWidgetType())
        return new ChatListAccessible(static_cast<ChatListView *>(object));
    return nullptr;
}
