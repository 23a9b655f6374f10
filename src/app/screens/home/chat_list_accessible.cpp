/*
 * Presents the conversation list to assistive tools as a list with one child per model row. A
 * painted row gets an interface that holds its key and looks up the row by it whenever content or
 * place is needed, so it can follow a reordering and turns invalid when the key leaves the model.
 * A row shown as a widget answers through that widget's own interface. Finding a child by index
 * and finding the index of a child must keep to the same split.
 */
#include "screens/home/chat_list_accessible.h"

#include "l10n/l10n.h"
#include "screens/chat/painted/status_ticks.h"
#include "screens/home/chat_item_model.h"
#include "screens/home/chat_list_view.h"

namespace {

// One row of the list, known by its key; it reads the list again whenever asked.
class RowAccessible : public toolkit::PaintedItemAccessible {
public:
    RowAccessible(ChatListView *list, QString key) : PaintedItemAccessible(list), _key(std::move(key)) {}

    bool isValid() const override { return row() >= 0; }
    QString text(QAccessible::Text kind) const override {
        const int at = row();
        if (kind != QAccessible::Name || at < 0)
            return {};
        const ChatListEntry &entry = model()->entry(at);
        switch (entry.item.kind) {
        case ChatItemKind::conversation:
            return spokenTile(model()->tile(at), list()->locale());
        case ChatItemKind::hit:
            return model()->hit(at).title;
        default:
            return entry.text;
        }
    }
    QRect rect() const override {
        const int at = row();
        if (at < 0)
            return {};
        return onScreen(list()->viewport(), list()->visualRect(model()->index(at)));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const int at = row();
        if (at < 0)
            return state;
        state.focusable = true;
        state.focused = list()->hasFocus() && list()->currentIndex().row() == at;
        if (model()->entry(at).item.kind == ChatItemKind::conversation) {
            const TileView &tile = model()->tile(at);
            state.selectable = true;
            // While the list is selecting, the row's own mark decides; otherwise the open
            // conversation counts as selected. A tile with selected false and open true is thus
            // reported as unselected.
            state.selected = tile.selected.value_or(tile.open);
        }
        // visualRect is in viewport coordinates, so a row scrolled out of view does not meet the
        // viewport's rectangle.
        const QRect shown = list()->visualRect(model()->index(at));
        state.invisible = !list()->viewport()->rect().intersects(shown);
        state.offscreen = state.invisible;
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction(), setFocusAction()}; }
    void doAction(const QString &name) override {
        const int at = row();
        if (at < 0)
            return;
        if (name == pressAction())
            list()->activateRow(at);
        else if (name == showMenuAction())
            list()->showRowMenu(at);
        else if (name == setFocusAction())
            list()->focusRow(at);
    }

private:
    ChatListView *list() const { return static_cast<ChatListView *>(widget()); }
    ChatItemModel *model() const { return static_cast<ChatItemModel *>(list()->model()); }
    // The widget is tested first because model() goes through the list. -1 stands for a list that
    // is gone as well as for a key no longer in it, so test for it before using the index.
    int row() const { return widget() ? model()->rowOf(_key) : -1; }

    QString _key;
};

} // namespace

// A tile titled "Ann" with preview "Hi", time "10:42" and nothing else set gives "Ann, Hi, 10:42".
// A typing line takes the place of both ticks and preview, and the sender is spoken only together
// with a preview.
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

ChatListView *ChatListAccessible::list() const { return static_cast<ChatListView *>(widget()); }

int ChatListAccessible::childCount() const { return list()->model()->rowCount(); }

QAccessibleInterface *ChatListAccessible::child(int index) const {
    auto *model = static_cast<ChatItemModel *>(list()->model());
    if (index < 0 || index >= model->rowCount())
        return nullptr;
    // A row the list shows as a widget (the search and filters at the top, the empty state) is that widget.
    if (QWidget *shown = list()->indexWidget(model->index(index)))
        return QAccessible::queryAccessibleInterface(shown);
    const QString key = model->entry(index).item.key;
    return _rows.get(key, [this, &key] { return new RowAccessible(list(), key); });
}

int ChatListAccessible::indexOfChild(const QAccessibleInterface *child) const {
    auto *model = static_cast<ChatItemModel *>(list()->model());
    // indexWidget gives null for a painted row, so without the test of object() two null pointers
    // would compare equal and the wrong row would be returned.
    if (child && child->object())
        for (int row = 0; row < model->rowCount(); ++row)
            if (list()->indexWidget(model->index(row)) == child->object())
                return row;
    const std::optional<QString> key = _rows.keyOf(child);
    // A key may still be known after its row was removed; rowOf then gives -1.
    return key ? model->rowOf(*key) : -1;
}

QAccessibleInterface *ChatListAccessible::childAt(int x, int y) const {
    // The point comes in screen coordinates, while indexAt expects those of the viewport.
    const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
}

QAccessibleInterface *ChatListAccessible::factory(const QString &className, QObject *object) {
    if (className == QLatin1String("ChatListView") && object && object->isWidgetType())
        return new ChatListAccessible(static_cast<ChatListView *>(object));
    // Null leaves the object to Qt's other factories.
    return nullptr;
}
