#pragma once

#include <QString>

// Launching at log-in through the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart): an entry that starts the executable with
// "--minimized", so the window stays hidden until the user opens it.
namespace LaunchAtLogin {

// The entry's file.
QString entryPath();
// Whether the entry exists.
bool isOn();
// Writes the entry for `executable` (atomically), or removes it. Raises
// std::runtime_error when the entry cannot be written or removed, and
// std::invalid_argument for a path that no Exec line can hold.
void set(bool on, const QString &executable);
// The entry's Exec value: the quoted path and "--minimized", escaped as a
// desktop entry's string.
QString execLine(const QString &executable);
// The path of the running program.
QString runningExecutable();

} // namespace LaunchAtLogin
