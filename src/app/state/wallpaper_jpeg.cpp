/*
 * Turns picture bytes into an opaque JPEG of limited size, or gives nothing when they cannot be
 * decoded, are too large or fail to encode.
 */
#include "state/wallpaper_jpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace {

// Room for the largest accepted picture at four bytes a pixel, in MB: a
// decoder whose header understated the size stops there.
constexpr int kAllocationLimitMb = int(kMaxWallpaperSourcePixels * 4 / (1024 * 1024)) + 1;

} // namespace

std::optional<QByteArray> wallpaperJpeg(const QByteArray &bytes) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // Applies the stored orientation to the pixels, since the new image is built from pixels
    // alone.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMb);
    // The size is asked for before decoding, so an oversized picture is refused without its pixels
    // being read.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxWallpaperSourcePixels)
        return std::nullopt;
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    // Only the longer side is set; the other follows in proportion. Smaller pictures are not
    // enlarged.
    if (picture.width() > kWallpaperMaxSide || picture.height() > kWallpaperMaxSide)
        picture = picture.width() > picture.height()
                      ? picture.scaledToWidth(kWallpaperMaxSide, Qt::SmoothTransformation)
                      : picture.scaledToHeight(kWallpaperMaxSide, Qt::SmoothTransformation);
    // JPEG has no transparency, so transparent areas are painted over white.
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
    }
    QByteArray jpeg;
    QBuffer target(&jpeg);
    target.open(QIODevice::WriteOnly);
    if (!flat.save(&target, "JPEG", 85))
        return std::nullopt;
    return jpeg;
}
