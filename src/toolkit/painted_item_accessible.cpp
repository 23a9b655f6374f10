/*
 * Gives the items a widget paints itself their window, parent, action interface and screen
 * rectangle, going through a guarded pointer so that a deleted widget yields null.
 */
#include "toolkit/painted_item_accessible.h"

#include <QWidget>
#include <QWindow>

namespace toolkit {

PaintedItemAccessible::PaintedItemAccessible(QWidget *widget) : _widget(widget) {}

QWindow *PaintedItemAccessible::window() const { return _widget ? _widget->window()->windowHandle() : nullptr; }

QAccessibleInterface *PaintedItemAccessible::parent() const {
    return _widget ? QAccessible::queryAccessibleInterface(_widget.data()) : nullptr;
}

void *PaintedItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: the action interface is a second base class at its own address, and the
    // void pointer must hold that one.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

QRect PaintedItemAccessible::onScreen(const QWidget *part, const QRect &rect) {
    return {part->mapToGlobal(rect.topLeft()), rect.size()};
}

} // namespace toolkit
