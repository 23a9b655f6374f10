/*
 * Gives assistive technology one item for each line of the painted list, which has no child
 * widgets for its rows. The list interface creates items on demand and keeps them by line key; an
 * item looks up its row again at each query, so it survives rebuilds that move its line. An item
 * whose key has gone reports itself invalid and answers with empty values. Its actions go through
 * the list's activateRow and focusRow, and so have the same effect as a click or a move of the
 * focus.
 */
#include "screens/new_chat/new_chat_list_accessible.h"

#include "screens/new_chat/new_chat_list.h"

namespace {

// One line of the list, known by its key; it reads the list again whenever asked.
class NewChatLineAccessible : public toolkit::PaintedItemAccessible {
public:
    NewChatLineAccessible(NewChatList *list, QString key) : PaintedItemAccessible(list), _key(std::move(key)) {}

    bool isValid() const override { return row() >= 0; }
    QString text(QAccessible::Text kind) const override {
        const int at = row();
        if (at < 0)
            return {};
        const NewChatLine &line = list()->lines()->line(at);
        const bool contact = line.kind == NewChatLine::Kind::contact;
        if (kind == QAccessible::Name)
            return contact ? line.user.displayName : line.text;
        // The status is the second text painted on a contact's row, so it is offered as the
        // description and not mixed into the name.
        if (kind == QAccessible::Description && contact)
            return line.user.status;
        return {};
    }
    QRect rect() const override {
        const int at = row();
        // visualRect counts from the viewport's corner, not the list's, so the viewport is what
        // the conversion starts from.
        return at < 0 ? QRect() : onScreen(list()->viewport(), list()->visualRect(list()->model()->index(at, 0)));
    }
    QAccessible::Role role() const override {
        const int at = row();
        if (at < 0)
            return QAccessible::ListItem;
        switch (list()->lines()->line(at).kind) {
        case NewChatLine::Kind::title:
            return QAccessible::Heading;
        case NewChatLine::Kind::empty:
            return QAccessible::StaticText;
        default:
            return QAccessible::ListItem;
        }
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        const int at = row();
        if (at < 0)
            return state;
        const bool opens = actionable(at);
        state.focusable = opens;
        // The current row outlives a loss of focus, as when the user types in the search field, so
        // the list's own focus is asked for too.
        state.focused = opens && list()->hasFocus() && list()->currentIndex().row() == at;
        const QRect shown = list()->visualRect(list()->model()->index(at, 0));
        // Scrolled out means not one shared pixel: in a viewport 400 px high, a row starting at
        // 399 still counts as visible, one starting at 400 does not.
        state.invisible = !list()->viewport()->rect().intersects(shown);
        state.offscreen = state.invisible;
        return state;
    }
    QStringList actionNames() const override {
        const int at = row();
        return at >= 0 && actionable(at) ? QStringList{pressAction(), setFocusAction()} : QStringList{};
    }
    void doAction(const QString &name) override {
        const int at = row();
        if (at < 0 || !actionable(at))
            return;
        if (name == pressAction())
            list()->activateRow(at);
        else if (name == setFocusAction())
            list()->focusRow(at);
    }

private:
    NewChatList *list() const { return static_cast<NewChatList *>(widget()); }
    // A missing widget gives -1 just as a missing key does, so callers need a single check.
    int row() const { return widget() ? list()->lines()->rowOf(_key) : -1; }
    // Must agree with NewChatModel::flags: a kind accepted here but disabled there would offer a
    // press that activateRow ignores.
    bool actionable(int at) const {
        const NewChatLine::Kind kind = list()->lines()->line(at).kind;
        return kind == NewChatLine::Kind::action || kind == NewChatLine::Kind::contact;
    }

    QString _key;
};

} // namespace

NewChatListAccessible::NewChatListAccessible(NewChatList *list) : QAccessibleWidget(list, QAccessible::List) {}

NewChatList *NewChatListAccessible::list() const { return static_cast<NewChatList *>(widget()); }

int NewChatListAccessible::childCount() const { return list()->lines()->rowCount(); }

QAccessibleInterface *NewChatListAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    const QString key = list()->lines()->line(index).key;
    // Looked up by key, not by index, so a line that moves to another row keeps its interface.
    return _lines.get(key, [this, &key] { return new NewChatLineAccessible(list(), key); });
}

int NewChatListAccessible::indexOfChild(const QAccessibleInterface *child) const {
    const std::optional<QString> key = _lines.keyOf(child);
    // -1 covers both a child unknown to this list and one whose line has left the model.
    return key ? list()->lines()->rowOf(*key) : -1;
}

QAccessibleInterface *NewChatListAccessible::childAt(int x, int y) const {
    // Qt asks in screen coordinates, while indexAt expects those of the viewport.
    const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
}

QAccessibleInterface *NewChatListAccessible::factory(const QString &className, QObject *object) {
    // The test of the class name is what makes the cast valid; nullptr leaves other objects to
    // other factories.
    if (className == QLatin1String("NewChatList") && object && object->isWidgetType())
        return new NewChatListAccessible(static_cast<NewChatList *>(object));
    return nullptr;
}
