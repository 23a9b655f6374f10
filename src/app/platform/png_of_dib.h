#pragma once

#include <QByteArray>

#include <optional>

// A device-independent bitmap as the clipboard holds it (information header,
// optional colour masks and palette, then the pixels; possibly followed by
// slack) turned into PNG data (deflate level 4). None when it is too short,
// its header size is impossible, or it does not decode.
std::optional<QByteArray> pngOfDib(const QByteArray &dib);

// The offset of the pixels from the start of a bitmap file made of a 14-byte
// file header and this bitmap; none for a bitmap that cannot be one.
std::optional<quint32> dibPixelOffset(const QByteArray &dib);
