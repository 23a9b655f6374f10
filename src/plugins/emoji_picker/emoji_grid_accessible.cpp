/*
 * Gives screen readers a tree over a grid that is painted as one widget and so has no child
 * widgets to report. EmojiGridAccessible stands for the grid and makes an ItemAccessible the first
 * time a child is asked for, then keeps its id in _items. Items hold the emoji's text instead of
 * an index, so they still find the right cell after setCells() has changed the grid. Actions
 * travel the other way: an item sets the grid's current cell and emits the grid's own signals.
 */
#include "emoji_grid_accessible.h"

#include "emoji_grid.h"

#include <QPointer>
#include <QScrollBar>

namespace {

// One emoji of the grid, known by its text; it finds its cell again whenever asked.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemAccessible(EmojiGrid *grid, QString emoji) : _grid(grid), _emoji(std::move(emoji)) {}

    // An item can outlive the cells it was made for: it is invalid while the grid shows other
    // emoji, and valid again once its emoji is back.
    bool isValid() const override { return _grid && index() >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _grid ? _grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_grid.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const int at = index();
        return kind == QAccessible::Name && at >= 0 ? _grid->cells()[at].name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        const int at = index();
        if (at < 0)
            return {};
        const QRect cell = _grid->cellRect(at);
        // cellRect() answers in viewport coordinates, while accessibility clients expect screen
        // coordinates.
        return QRect(_grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        const int at = index();
        state.focused = at >= 0 && at == _grid->current() && _grid->hasFocus();
        state.selected = at >= 0 && at == _grid->current();
        // An emoji that is not among the cells gets a null rectangle, which intersects nothing, so
        // it is reported as offscreen.
        const QRect cell = at >= 0 ? _grid->cellRect(at) : QRect();
        state.offscreen = !_grid->viewport()->rect().intersects(cell);
        state.invisible = !_grid->isVisible();
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names{pressAction()};
        const int at = index();
        if (at >= 0 && _grid->cells()[at].hasVariants)
            names << showMenuAction();
        return names;
    }
    void doAction(const QString &action) override {
        const int at = index();
        if (at < 0)
            return;
        // The cell is made current before the signal goes out, so that the keyboard position
        // follows what the screen reader acted on.
        _grid->setCurrent(at);
        if (action == pressAction())
            Q_EMIT _grid->chosen(at);
        else if (action == showMenuAction() && _grid->cells()[at].hasVariants)
            Q_EMIT _grid->variantsRequested(at);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Walks the cells on each call, so no stored index can go stale when they change. Gives -1
    // when the grid is gone or lacks the emoji, and the first match if the emoji occurs twice.
    int index() const {
        if (!_grid)
            return -1;
        const auto &cells = _grid->cells();
        for (int i = 0; i < cells.size(); ++i)
            if (cells[i].emoji == _emoji)
                return i;
        return -1;
    }

    QPointer<EmojiGrid> _grid;
    QString _emoji;
};

}  // namespace

EmojiGridAccessible::EmojiGridAccessible(EmojiGrid *grid) : QAccessibleWidget(grid, QAccessible::List) {}

EmojiGridAccessible::~EmojiGridAccessible() {
    // The interfaces were registered with QAccessible, which owns them under their ids, so they
    // are deleted through it and not directly.
    for (const QAccessible::Id id : std::as_const(_items))
        QAccessible::deleteAccessibleInterface(id);
}

EmojiGrid *EmojiGridAccessible::grid() const { return static_cast<EmojiGrid *>(widget()); }

int EmojiGridAccessible::childCount() const { return int(grid()->cells().size()); }

QAccessibleInterface *EmojiGridAccessible::child(int index) const {
    const auto &cells = grid()->cells();
    if (index < 0 || index >= cells.size())
        return nullptr;
    // One interface per emoji, kept while the grid lives: screen readers hold on to what they were given.
    const QString &emoji = cells[index].emoji;
    auto found = _items.constFind(emoji);
    if (found == _items.cend())
        found = _items.insert(emoji, QAccessible::registerAccessibleInterface(new ItemAccessible(grid(), emoji)));
    return QAccessible::accessibleInterface(*found);
}

int EmojiGridAccessible::indexOfChild(const QAccessibleInterface *child) const {
    const auto &cells = grid()->cells();
    // Compares only with the interfaces child() has already made and creates none: a pointer that
    // is not among them gives -1.
    for (int i = 0; i < cells.size(); ++i)
        if (const auto found = _items.constFind(cells[i].emoji);
            found != _items.cend() && QAccessible::accessibleInterface(*found) == child)
            return i;
    return -1;
}

QAccessibleInterface *EmojiGridAccessible::childAt(int x, int y) const {
    const int index = grid()->cellAt(grid()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index >= 0 ? child(index) : nullptr;
}

QAccessibleInterface *EmojiGridAccessible::focusChild() const {
    return grid()->hasFocus() && grid()->current() >= 0 ? child(grid()->current()) : nullptr;
}

QAccessibleInterface *EmojiGridAccessible::factory(const QString &className, QObject *object) {
    // Qt may ask with the name of a base class as well as the object's own. The name check is what
    // makes the static cast valid; null leaves other objects to other factories.
    if (className == QLatin1String("EmojiGrid") && object && object->isWidgetType())
        return new EmojiGridAccessible(static_cast<EmojiGrid *>(object));
    return nullptr;
}
