// Screenshots written by the fast PNG writer read back as the very pixels
// that the general-purpose writer keeps.
#include "png_file.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Flat areas, an anti-aliased circle and text, and a strip of noise.
QImage picture(QSize size, QImage::Format format) {
    QImage image(size, format);
    // Only the premultiplied picture gets a translucent fill. In the straight alpha one the fill
    // is opaque, and varying alpha comes from the noise row.
    image.fill(format == QImage::Format_ARGB32_Premultiplied ? QColor(30, 120, 200, 90) : QColor(30, 120, 200));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 200, 20, 160));
    painter.drawEllipse(QRectF(QPointF(1, 1), QSizeF(size) * 0.8));
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Ärger · 検索"));
    // The painter has to let go of the image before setPixel changes it directly.
    painter.end();
    // The fixed seed gives the same noise on every run. It covers the bottom row, which in the
    // one-pixel picture is the whole image. For RGB32 the top byte is forced to 0xff, as that
    // format expects.
    QRandomGenerator noise(7);
    for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, image.height() - 1, noise.generate() | (format == QImage::Format_RGB32 ? 0xff000000u : 0u));
    return image;
}

// Encodes and decodes in memory with Qt's own PNG support. Comparing with this result, not with
// the source image, allows for the rounding that premultiplied colours go through on the way.
QImage throughQt(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return QImage::fromData(bytes, "PNG");
}

struct ImageCase {
    const char *name;
    QSize size;
    QImage::Format format;
    qreal pixelRatio;
};

TEST(PngFile, KeepsEveryPixelThatTheGeneralWriterKeeps) {
    const ImageCase cases[] = {
        {"opaque", {420, 120}, QImage::Format_RGB32, 1},
        {"translucent, premultiplied", {97, 33}, QImage::Format_ARGB32_Premultiplied, 1},
        {"straight alpha, odd width", {3, 5}, QImage::Format_ARGB32, 1},
        {"twice the density", {240, 80}, QImage::Format_RGB32, 2},
        {"one pixel", {1, 1}, QImage::Format_RGB32, 1},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const ImageCase &c : cases) {
        QImage image = picture(c.size, c.format);
        // Set after painting, so it changes the image's metadata and not its pixels or its size in
        // pixels.
        image.setDevicePixelRatio(c.pixelRatio);
        // 3780 dots per metre is about 96 per inch; a ratio of 2 gives 7560.
        image.setDotsPerMeterX(int(3780 * c.pixelRatio));
        image.setDotsPerMeterY(int(3780 * c.pixelRatio));
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        ASSERT_TRUE(writePngFile(image, path)) << c.name;
        const QImage read(path, "PNG");
        ASSERT_FALSE(read.isNull()) << c.name;
        const QImage expected = throughQt(image);
        EXPECT_EQ(read.size(), c.size) << c.name;
        EXPECT_EQ(read.hasAlphaChannel(), image.hasAlphaChannel()) << c.name;
        EXPECT_EQ(read.dotsPerMeterX(), image.dotsPerMeterX()) << c.name;
        // Images of different formats compare as unequal, so both sides are brought to ARGB32
        // first.
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32))
            << c.name;
    }
}

TEST(PngFile, FailsWithoutWritingForANullImageOrAFolderThatIsNotThere) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("none.png"));
    EXPECT_FALSE(writePngFile(QImage(), path));
    EXPECT_FALSE(QFile::exists(path));
    // The image is a valid one here, so the absent folder is the only reason to fail.
    EXPECT_FALSE(writePngFile(picture({8, 8}, QImage::Format_RGB32), folder.filePath(QStringLiteral("missing/shot.png"))));
}

} // namespace
