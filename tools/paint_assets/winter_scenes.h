#pragma once

#include <QImage>
#include <QString>

// The winter pictures: a snowy landscape by night or at dawn in several
// frames ("head", "wide", "phone"), its blurred version ("blur") and a fir
// tree for the vignette ("tree").
namespace winter {

QImage landscape(int width, int height, bool night);
QImage tree(int size, bool night);

// Writes the ten pictures into the folder (assets/winter); false on failure.
bool writeAll(const QString &folder);

} // namespace winter
