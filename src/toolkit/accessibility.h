#pragma once

#include <QAccessible>

class QWidget;

namespace toolkit {

// Puts the toolkit's accessible interfaces before Qt's own, once. Call it
// after the application object is made (Qt adds its own then, and the last
// added is asked first).
void installAccessibility();

// Makes a painted widget read as what it is to a screen reader: a page tab
// of a navigation bar or a radio button of a group of choices (checked, and
// selected while it is the current tab, pressed by its default action like a
// click), or an image.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// Leaves a decorative widget out of what a screen reader reads.
void hideFromAccessibility(QWidget *widget);
// Hides a widget with all it holds from screen readers, or shows it again.
void setAccessibilityHidden(QWidget *widget, bool hidden);

} // namespace toolkit
