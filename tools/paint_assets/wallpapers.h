#pragma once

#include <QImage>
#include <QString>

// The built-in chat wallpapers: "dunes", "silk", "nebula", "relief",
// "lagoon" and "bokeh", each for a dark and a light theme. They stay calm and
// low in contrast, since messages are read over them.
namespace wallpapers {

QImage paint(const QString &name, bool dark, int width, int height);

// Writes the four files of every wallpaper into the folder
// (assets/wallpapers); false on failure.
bool writeAll(const QString &folder);

} // namespace wallpapers
