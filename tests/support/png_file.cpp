#include "png_file.h"

#include <QByteArray>
#include <QImage>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

namespace {

void appendBigEndian(QByteArray &out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// A chunk: its length, type and data, and the CRC of type and data.
void appendChunk(QByteArray &out, const char (&type)[5], const QByteArray &data) {
    appendBigEndian(out, quint32(data.size()));
    const qsizetype typeAt = out.size();
    out.append(type, 4);
    out.append(data);
    const auto *checked = reinterpret_cast<const Bytef *>(out.constData() + typeAt);
    appendBigEndian(out, quint32(crc32(0, checked, uInt(out.size() - typeAt))));
}

} // namespace

bool writePngFile(const QImage &image, const QString &path) {
    if (image.isNull())
        return false;
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int channels = alpha ? 4 : 3;
    const qsizetype rowBytes = qsizetype(pixels.width()) * channels;

    // Each row: filter type 0 (none), then its bytes as they are.
    QByteArray rows(pixels.height() * (rowBytes + 1), Qt::Uninitialized);
    char *row = rows.data();
    for (int y = 0; y < pixels.height(); ++y) {
        *row++ = 0;
        std::memcpy(row, pixels.constScanLine(y), size_t(rowBytes));
        row += rowBytes;
    }
    uLongf deflatedSize = compressBound(uLong(rows.size()));
    QByteArray deflated(qsizetype(deflatedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(deflated.data()), &deflatedSize,
                  reinterpret_cast<const Bytef *>(rows.constData()), uLong(rows.size()), Z_BEST_SPEED) != Z_OK)
        return false;
    deflated.truncate(qsizetype(deflatedSize));

    QByteArray header;
    appendBigEndian(header, quint32(pixels.width()));
    appendBigEndian(header, quint32(pixels.height()));
    header.append(char(8));               // bits a channel
    header.append(char(alpha ? 6 : 2));   // colour type: RGBA or RGB
    header.append(3, char(0));            // compression and filter method 0, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    if (pixels.dotsPerMeterX() > 0 && pixels.dotsPerMeterY() > 0) {
        QByteArray density;
        appendBigEndian(density, quint32(pixels.dotsPerMeterX()));
        appendBigEndian(density, quint32(pixels.dotsPerMeterY()));
        density.append(char(1));  // the unit: metre
        appendChunk(png, "pHYs", density);
    }
    appendChunk(png, "IDAT", deflated);
    appendChunk(png, "IEND", {});

    // A plain write, as Qt's writer makes: a picture for review needs no sync to the disk, and a sync
    // for each of thousands of screenshots costs the kernel seconds.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(png) == png.size() && file.flush();
}
