#pragma once

#include <QColor>

// The fixed colours of the call views, the same in light and dark.
namespace callColors {
inline const QColor accept{0x1B, 0x7F, 0x3B};  // answer, the call bar
inline const QColor danger{0xC6, 0x28, 0x28};  // decline, hang up, a slow path
inline const QColor good{0x2E, 0xB8, 0x5C};    // a quick connection
inline const QColor fair{0xF5, 0xA6, 0x23};    // a middling one
inline const QColor overVideo{0, 0, 0, 0x8C};  // translucent dark over pictures
inline const QColor dark{0x1C, 0x1C, 0x22};    // behind pictures and avatars
} // namespace callColors
