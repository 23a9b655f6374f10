/*
 * Turns a picked picture into a small square JPEG for a profile photo. The picker coroutine reads
 * the bytes, hands them to the plain conversion function on a pool thread and wraps the result as
 * a file in memory. An empty byte array is the conversion's sign of failure, which the coroutine
 * turns into no file.
 */
#include "screens/settings/profile/photo_crop.h"

#include "platform/media_picker.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

QByteArray squarePhoto(const QByteArray &picture) {
    QBuffer source;
    source.setData(picture);
    QImageReader reader(&source);
    // The orientation stored in the picture is applied while reading, so the width and height
    // below are those of the upright picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const int side = std::min(image.width(), image.height());
    // The longer side loses the same amount at both ends: 4000 by 3000 gives a side of 3000, taken
    // from x = 500, y = 0. Smaller pictures are enlarged to 512 as well.
    const QImage square = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
                              .scaled(512, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    square.save(&out, "JPEG", 90);
    return jpeg;
}

QCoro::Task<std::optional<OutgoingFile>> pickAndCropPhoto() {
    std::optional<OutgoingFile> picked = co_await MediaPicker::photo();
    if (!picked)
        co_return std::nullopt;
    const QByteArray picture = co_await picked->readAsBytes();
    // The conversion works on QImage, which may be used outside the GUI thread, unlike QPixmap.
    QFuture<QByteArray> conversion = QtConcurrent::run(squarePhoto, picture);
    const QByteArray jpeg = co_await conversion;
    if (jpeg.isEmpty())
        co_return std::nullopt;
    co_return OutgoingFile::inMemory(QStringLiteral("photo.jpg"), jpeg);
}
