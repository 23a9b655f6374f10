#pragma once

#include "l10n/l10n.h"

#include <QWidget>

// The translation of a key in the language of a widget.
inline QString trIn(const QWidget *widget, const QString &key, const l10n::Params &params = {}) {
    return l10n::tr(widget->locale(), key, params);
}
