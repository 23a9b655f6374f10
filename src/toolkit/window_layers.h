#pragma once

class QWidget;

namespace toolkit {

// The window's children that stay above its dialogs and snack bars (the call
// views): the overlay and snack-bar hosts raise themselves under them, and
// the dialogs' focus trap leaves them alone.
void markTopLayer(QWidget *widget);
bool inTopLayer(const QWidget *widget);
// Raises a child of the window to the top, then the top layers above it.
void raiseUnderTopLayers(QWidget *widget);

} // namespace toolkit
