#pragma once

#include <QImage>
#include <QString>

// The brand's pictures: the application icon, the three faces, the
// artwork of the signed-out cards and the home screen's tile.
namespace brand {

// The application icon: the bubble on a rounded square, on transparency.
QImage icon(int size);
// The faces of the application (in the season with a winter cap), the
// assistant and the system, square; views cut them round.
QImage appFace(int size, bool season);
QImage assistantFace(int size);
QImage systemFace(int size);
// The wide artwork (dark or light) and the square tile.
QImage full(int width, bool dark, bool season);
QImage tile(int size, bool season);

// Writes every branding picture into the folder (assets/branding); false on
// failure.
bool writeAll(const QString &folder);

} // namespace brand
