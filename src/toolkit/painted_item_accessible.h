#pragma once

#include <QAccessible>
#include <QHash>
#include <QPointer>

#include <optional>

class QWidget;

namespace toolkit {

// What a screen reader sees of an item that a painted widget draws itself (a
// row of a list, a button on a row): no object of its own, in the widget's
// window, under the widget unless a subclass says otherwise, without children
// unless a subclass gives it some, with actions. Subclasses read the widget
// again whenever they are asked, since what it shows changes under the reader.
class PaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit PaintedItemAccessible(QWidget *widget);

    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString &) override {}
    void *interface_cast(QAccessible::InterfaceType type) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    // The widget, or null once it is gone.
    QWidget *widget() const { return _widget.data(); }
    // A rectangle of one of the widget's parts (its viewport), on the screen.
    static QRect onScreen(const QWidget *part, const QRect &rect);

private:
    QPointer<QWidget> _widget;
};

// The interfaces that a painted widget made for its items, one per key, kept
// while the widget lives (screen readers hold on to what they were given) and
// deleted with it.
template <typename Key>
class PaintedItemInterfaces {
public:
    PaintedItemInterfaces() = default;
    PaintedItemInterfaces(const PaintedItemInterfaces &) = delete;
    PaintedItemInterfaces &operator=(const PaintedItemInterfaces &) = delete;
    ~PaintedItemInterfaces() {
        for (const QAccessible::Id id : std::as_const(_ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The item's interface; `make` makes it the first time it is asked for.
    template <typename Make>
    QAccessibleInterface *get(const Key &key, Make make) {
        auto found = _ids.constFind(key);
        if (found == _ids.cend())
            found = _ids.insert(key, QAccessible::registerAccessibleInterface(make()));
        return QAccessible::accessibleInterface(*found);
    }
    // The key of an interface made here, or none.
    std::optional<Key> keyOf(const QAccessibleInterface *made) const {
        for (auto it = _ids.cbegin(); it != _ids.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == made)
                return it.key();
        return std::nullopt;
    }

private:
    QHash<Key, QAccessible::Id> _ids;
};

} // namespace toolkit
