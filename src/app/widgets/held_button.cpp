/*
 * Finds the first button at any depth under a widget that is currently down.
 */
#include "widgets/held_button.h"

#include <QAbstractButton>

QAbstractButton *heldButton(const QWidget *area) {
    if (!area)
        return nullptr;
    for (QAbstractButton *button : area->findChildren<QAbstractButton *>())
        if (button->isDown())
            return button;
    return nullptr;
}
