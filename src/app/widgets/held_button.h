#pragma once

class QAbstractButton;
class QWidget;

// The button inside `area` that is held down, by the pointer or for the
// moment of a screen reader's press (which clicks only when it lets go);
// none when none is. A view that makes its controls anew waits for that
// button's release, or the press would lose its click.
QAbstractButton *heldButton(const QWidget *area);
