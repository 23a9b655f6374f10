#pragma once

#include "calls/video_limits.h"

#include <QString>

#include <ostream>

// Readable failure messages for the values of the call engine's tests.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const VideoLimits &limits, std::ostream *out) {
    *out << limits.width() << 'x' << limits.height() << ' ' << limits.fps() << "fps " << limits.maxKbps() << '/'
         << limits.startKbps() << "kbps";
}
