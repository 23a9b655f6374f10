#pragma once

#include <QByteArray>

#include <optional>

// The largest picture decoded for a wallpaper, in pixels (about 8,000 by
// 6,000): anything larger is refused before its pixels are allocated.
inline constexpr qint64 kMaxWallpaperSourcePixels = 50'000'000;
// The longest side of a wallpaper photo.
inline constexpr int kWallpaperMaxSide = 2160;

// The wallpaper JPEG (quality 85) of a picked picture in any format the
// decoder knows: turned upright as its EXIF orientation says, fitted within
// 2160 pixels on its longest side, transparent parts on white. None when the
// bytes are no picture the decoder knows, or a picture with more than
// kMaxWallpaperSourcePixels. Slow for a large picture: call it off the event loop.
std::optional<QByteArray> wallpaperJpeg(const QByteArray &bytes);
