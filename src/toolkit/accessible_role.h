#pragma once

#include <QAccessible>

class QAbstractButton;

namespace toolkit {

// Makes a painted button read as what it is to a screen reader: a page tab
// of a navigation bar or a radio button of a group of choices, checked and
// selected while it is the current one, pressed by its default action.
void setAccessibleRole(QAbstractButton *button, QAccessible::Role role);

} // namespace toolkit
