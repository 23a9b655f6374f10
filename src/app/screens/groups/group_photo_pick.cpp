/*
 * Lets the user pick a photo and turns it into a square JPEG held in memory. The coroutine waits
 * for the picker and then for the bytes, and leaves decoding and scaling to a worker thread so
 * that the interface stays responsive. A cancelled pick, a destroyed context widget and bytes that
 * are no picture all end in nullopt.
 */
#include "screens/groups/group_photo_pick.h"

#include "platform/media_picker.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

Q_LOGGING_CATEGORY(lcGroupPhoto, "velmora.screens.groups.photo")

namespace {

constexpr int kPhotoSide = 512;

// The centred square of the picture at 512 x 512 as a JPEG; empty when the bytes are no picture.
QByteArray squareJpeg(const QByteArray &bytes) {
    QBuffer source;
    source.setData(bytes);
    QImageReader reader(&source);
    // Applies the orientation stored in the file, so that the square is cut from the upright
    // picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const int side = std::min(image.width(), image.height());
    // A 4000 x 3000 picture gives a side of 3000 at x 500, y 0.
    const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    const QImage scaled = image.copy(square)
                              .scaled(kPhotoSide, kPhotoSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    scaled.save(&out, "JPEG", 90);
    return jpeg;
}

}  // namespace

QCoro::Task<std::optional<OutgoingFile>> pickSquarePhoto(QWidget *context) {
    QPointer<QWidget> guard(context);
    std::optional<OutgoingFile> chosen = co_await MediaPicker::photo();
    if (!chosen || !guard)
        co_return std::nullopt;
    const QByteArray bytes = co_await chosen->readAsBytes();
    const QByteArray jpeg = co_await QtConcurrent::run(squareJpeg, bytes);
    // The widget may have gone during the two waits above.
    if (!guard)
        co_return std::nullopt;
    if (jpeg.isEmpty()) {
        qCInfo(lcGroupPhoto) << "the chosen file is no picture";
        co_return std::nullopt;
    }
    co_return OutgoingFile::inMemory(QStringLiteral("photo.jpg"), jpeg);
}
