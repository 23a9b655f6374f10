#include "state/wallpaper_jpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage decoded(const std::optional<QByteArray> &bytes) {
    return bytes ? QImage::fromData(*bytes, "JPEG") : QImage();
}

// The CRC-32 of PNG chunks.
quint32 crc32Of(const char *data, int length) {
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims the given size; its pixel data is that of 1 x 1.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QByteArray png = encoded(pixel, "PNG");
    // The header chunk follows the 8-byte signature: length, "IHDR", width, height...
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    const quint32 crc = crc32Of(png.constData() + 12, 17);
    qToBigEndian(crc, png.data() + 29);
    return png;
}

} // namespace

TEST(WallpaperJpeg, FitsTheLongestSide) {
    struct Case {
        QSize in;
        QSize out;
    };
    for (const Case &c : {Case{{4000, 3000}, {2160, 1620}}, Case{{1000, 3000}, {720, 2160}},
                          Case{{2160, 2160}, {2160, 2160}}, Case{{300, 200}, {300, 200}}}) {
        QImage picture(c.in, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QImage made = decoded(wallpaperJpeg(encoded(picture, "PNG")));
        EXPECT_EQ(made.size(), c.out) << c.in.width() << "x" << c.in.height();
    }
}

TEST(WallpaperJpeg, TransparencyBecomesWhite) {
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    const QColor pixel = decoded(wallpaperJpeg(encoded(picture, "PNG"))).pixelColor(20, 20);
    EXPECT_GT(pixel.red(), 245);
    EXPECT_GT(pixel.green(), 245);
    EXPECT_GT(pixel.blue(), 245);
}

// A photo taken sideways (EXIF orientation 6) is stored upright.
TEST(WallpaperJpeg, TurnsASidewaysPhotoUpright) {
    QImage stored(300, 100, QImage::Format_RGB32);
    stored.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));
    EXPECT_EQ(decoded(wallpaperJpeg(bytes)).size(), QSize(100, 300));
}

TEST(WallpaperJpeg, RefusesWhatIsNoPicture) {
    EXPECT_FALSE(wallpaperJpeg(QByteArray("plain text, no picture")).has_value());
    EXPECT_FALSE(wallpaperJpeg({}).has_value());
}

// A picture whose header claims a huge size is refused before its pixels are
// allocated (100,000 x 100,000 would take 40 GB).
TEST(WallpaperJpeg, RefusesHugeDimensionsBeforeDecoding) {
    EXPECT_FALSE(wallpaperJpeg(pngClaiming(100000, 100000)).has_value());
    EXPECT_FALSE(wallpaperJpeg(pngClaiming(8000, 7000)).has_value());
}
