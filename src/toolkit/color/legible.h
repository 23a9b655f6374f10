#pragma once

#include <QColor>

namespace toolkit {

// `text` as it must be drawn on `background` to be read: its own colour when it
// already stands out at `ratio` (4.5:1 for body text, 3:1 for large text and
// icons), else the same hue moved in tone away from the background just far
// enough. A translucent text is taken as it shows over the background; the
// answer is opaque when it had to change.
QColor legibleOn(const QColor &text, const QColor &background, double ratio = 4.5);

// `top` laid over `bottom` by its alpha.
QColor composite(const QColor &top, const QColor &bottom);

} // namespace toolkit
