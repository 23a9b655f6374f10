#pragma once

#include <QStringList>

namespace runner {

// The arguments after the program name, in order, each read as UTF-8; an
// argument that is not valid UTF-8 becomes an empty string at its place.
QStringList commandLineArgsUtf8(int argc, const char *const *argv);
// How the window appears once the engine drew its first frame.
enum class StartState { shown, minimized, hidden };

// Some argument exactly "--minimized" starts the window hidden in the tray,
// or, where the desktop shows no tray, minimised, where the person finds it.
StartState startState(const QStringList &arguments, bool trayAvailable);

} // namespace runner
