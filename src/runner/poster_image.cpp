/*
 * Checks that a frame's declared layout lies inside its buffer, and turns a decoded frame into a
 * small JPEG by shrinking, rotating and encoding it in that order.
 */
#include "poster_image.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace runner {

bool frameFitsBuffer(qint64 width, qint64 height, qint64 stride, qint64 offset, qint64 size) {
    if (width < 1 || height < 1 || width > maxPosterFrameSide || height > maxPosterFrameSide)
        return false;
    const qint64 rowBytes = width * 4;
    if (stride < rowBytes || offset < 0 || offset > size)
        return false;
    // (height - 1) * stride + rowBytes <= size - offset, without forming the product.
    const qint64 room = size - offset;
    if (rowBytes > room)
        return false;
    // The last row needs only its pixels, not a whole stride. Width 2, height 3, stride 10 and 28
    // bytes fit exactly: (28 - 8) / 2 = 10.
    return height == 1 || stride <= (room - rowBytes) / (height - 1);
}

namespace {

QSize posterSize(QSize frame) {
    const int longer = std::max(frame.width(), frame.height());
    if (longer <= maxPosterSide)
        return frame;
    // 1920x1080 gives 0.25 and so 480x270. A very thin frame such as 16384x10 would round to
    // height 0, hence the minimum of 1.
    const double scale = double(maxPosterSide) / longer;
    const auto side = [scale](int length) { return std::max(1L, std::lround(length * scale)); };
    return {int(side(frame.width())), int(side(frame.height()))};
}

} // namespace

QByteArray encodePosterJpeg(const QImage &frame, int rotation) {
    if (frame.isNull())
        return {};
    QImage poster = frame;
    const QSize size = posterSize(frame.size());
    if (size != frame.size())
        poster = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Quarter turns only swap the sides, so the size limit still holds.
    if (rotation == 90 || rotation == 180 || rotation == 270)
        poster = poster.transformed(QTransform().rotate(rotation));

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(posterJpegQuality);
    if (!writer.write(poster.convertToFormat(QImage::Format_RGB888)))
        return {};
    return jpeg;
}

} // namespace runner
