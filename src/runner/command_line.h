#pragma once

#include <QStringList>

namespace runner {

// The arguments after the program name, in order, each read as UTF-8; an
// argument that is not valid UTF-8 becomes an empty string at its place.
QStringList commandLineArgsUtf8(int argc, const char *const *argv);
// Whether the window starts hidden: some argument is exactly "--minimized".
bool startsMinimized(const QStringList &arguments);

} // namespace runner
