/*
 * Presents a scroll area to screen readers as its viewport, its visible scroll bars and its corner
 * widget. The list of parts is built afresh for each question, and counting, indexing and hit
 * testing all use it, so they agree as long as no part appears or disappears in between.
 */
#include "toolkit/accessibility_scroll_area.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace toolkit {

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea *area) : QAccessibleWidget(area, QAccessible::Client) {}

QAbstractScrollArea *ScrollAreaAccessible::area() const { return static_cast<QAbstractScrollArea *>(widget()); }

QWidgetList ScrollAreaAccessible::parts() const {
    QAbstractScrollArea *area = this->area();
    QWidgetList parts;
    if (QWidget *viewport = area->viewport())
        parts.append(viewport);
    for (const QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        // A bar is read as the container it sits in, beside the viewport.
        QWidget *container = bar->parentWidget();
        // A bar whose parent is the area itself, or whose container sits elsewhere, is left out: a
        // listed part must be a direct child of the area.
        if (bar->isVisible() && container && container != area && container->parentWidget() == area)
            parts.append(container);
    }
    if (QWidget *corner = area->cornerWidget(); corner && corner->isVisible())
        parts.append(corner);
    return parts;
}

// The base check comes first, because area() must not be used once the widget is gone.
bool ScrollAreaAccessible::isValid() const { return QAccessibleWidget::isValid() && area()->viewport(); }

int ScrollAreaAccessible::childCount() const { return int(parts().size()); }

QAccessibleInterface *ScrollAreaAccessible::child(int index) const {
    const QWidgetList parts = this->parts();
    // An index out of range gives null, which can happen when a bar was hidden after the children
    // were counted.
    return index >= 0 && index < parts.size() ? QAccessible::queryAccessibleInterface(parts[index]) : nullptr;
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface *child) const {
    QObject *object = child ? child->object() : nullptr;
    // Gives -1 for null, for an object that is no widget and for a widget that is not a part.
    return object && object->isWidgetType() ? int(parts().indexOf(static_cast<QWidget *>(object))) : -1;
}

QAccessibleInterface *ScrollAreaAccessible::childAt(int x, int y) const {
    if (!area()->isVisible())
        return nullptr;
    // The point is in screen coordinates, so each part's rectangle is moved there: a part at (100,
    // 50) sized 300 x 200 includes (399, 249) but not (400, 250).
    for (QWidget *part : parts())
        if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
            return QAccessible::queryAccessibleInterface(part);
    return nullptr;
}

} // namespace toolkit
