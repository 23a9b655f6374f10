#pragma once

#include <QSize>

namespace toolkit {

// Width classes of the window: one pane below 600, room for a rail from 600,
// two panes from 840.
enum class WidthClass { compact, medium, expanded };

constexpr WidthClass widthClass(int width) {
    return width < 600 ? WidthClass::compact : width < 840 ? WidthClass::medium : WidthClass::expanded;
}

inline WidthClass widthClass(QSize size) { return widthClass(size.width()); }

} // namespace toolkit
