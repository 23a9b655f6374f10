/*
 * Marks widgets with a dynamic property and restacks siblings by it. A widget that was never
 * marked reads as false, so it needs no setup.
 */
#include "window_layers.h"

#include <QWidget>

namespace toolkit {

namespace {
constexpr char topLayerProperty[] = "toolkitTopLayer";
} // namespace

void markTopLayer(QWidget *widget) { widget->setProperty(topLayerProperty, true); }

bool inTopLayer(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w->property(topLayerProperty).toBool())
            return true;
    return false;
}

void raiseUnderTopLayers(QWidget *widget) {
    widget->raise();
    const QWidget *parent = widget->parentWidget();
    if (!parent)
        return;
    // Raising the marked siblings one by one in child order keeps their order among themselves.
    for (QWidget *sibling : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (sibling != widget && sibling->property(topLayerProperty).toBool())
            sibling->raise();
}

} // namespace toolkit
