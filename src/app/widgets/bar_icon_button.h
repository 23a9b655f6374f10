#pragma once

class QString;
class QToolButton;

// A flat icon button of a title bar: a 24 px icon in the muted ink, its label
// as tooltip and as its name to screen readers, its control key.
QToolButton *barIconButton(const QString &icon, const QString &label, const QString &key);
