#pragma once

#include <QByteArray>
#include <QtGlobal>

class QImage;

namespace runner {

// The longest side a decoded frame may have; larger frames are refused
// before any pixel is copied.
inline constexpr qint64 maxPosterFrameSide = 16384;
// The longest side of a poster.
inline constexpr int maxPosterSide = 480;
inline constexpr int posterJpegQuality = 72;

// Whether `height` rows of `width` pixels, 4 bytes each, the first row at
// `offset` and each next one `stride` bytes further, lie inside a buffer of
// `size` bytes. Sides outside 1..maxPosterFrameSide never fit. Computed in
// 64 bits, so no size a file declares can wrap the check around.
bool frameFitsBuffer(qint64 width, qint64 height, qint64 stride, qint64 offset, qint64 size);

// The frame scaled to at most maxPosterSide on its longer side, turned
// clockwise by `rotation` (90, 180 or 270; other values leave it as it is)
// and encoded as JPEG. Empty when encoding fails.
QByteArray encodePosterJpeg(const QImage &frame, int rotation);

} // namespace runner
