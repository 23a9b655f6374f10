#include "png_file.h"

#include <QByteArray>
#include <QImage>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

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

// Deflates the rows of `image` in `format`, each after its filter type 0
// (none), a band of rows at a time: buffers of the band's size come from the
// allocator's pools, where buffers of the picture's size would be mapped and
// faulted in afresh for every screenshot.
std::optional<QByteArray> deflatedRows(const QImage &image, QImage::Format format, int channels) {
    const qsizetype rowBytes = qsizetype(image.width()) * channels;
    const int bandRows = int(std::clamp<qsizetype>(32 * 1024 / image.bytesPerLine(), 1, image.height()));
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK)
        return std::nullopt;
    QByteArray deflated;
    QByteArray rows;
    std::array<char, 16 * 1024> out;
    int status = Z_OK;
    for (int top = 0; top < image.height() && status == Z_OK; top += bandRows) {
        const int count = std::min(bandRows, image.height() - top);
        // The band's pixels in place, converted into a buffer of its own.
        QImage band(image.constScanLine(top), image.width(), count, image.bytesPerLine(), image.format());
        band.setColorTable(image.colorTable());
        const QImage pixels = band.convertToFormat(format);
        rows.resize(count * (rowBytes + 1));
        char *row = rows.data();
        for (int y = 0; y < count; ++y) {
            *row++ = 0;
            std::memcpy(row, pixels.constScanLine(y), size_t(rowBytes));
            row += rowBytes;
        }
        stream.next_in = reinterpret_cast<Bytef *>(rows.data());
        stream.avail_in = uInt(rows.size());
        const int flush = top + count >= image.height() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            status = deflate(&stream, flush);
            deflated.append(out.data(), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0 && status == Z_OK);
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return deflated;
}

} // namespace

bool writePngFile(const QImage &image, const QString &path) {
    if (image.isNull())
        return false;
    const bool alpha = image.hasAlphaChannel();
    const std::optional<QByteArray> deflated =
        deflatedRows(image, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, alpha ? 4 : 3);
    if (!deflated)
        return false;

    QByteArray header;
    appendBigEndian(header, quint32(image.width()));
    appendBigEndian(header, quint32(image.height()));
    header.append(char(8));               // bits a channel
    header.append(char(alpha ? 6 : 2));   // colour type: RGBA or RGB
    header.append(3, char(0));            // compression and filter method 0, no interlace

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        QByteArray density;
        appendBigEndian(density, quint32(image.dotsPerMeterX()));
        appendBigEndian(density, quint32(image.dotsPerMeterY()));
        density.append(char(1));  // the unit: metre
        appendChunk(png, "pHYs", density);
    }
    appendChunk(png, "IDAT", *deflated);
    appendChunk(png, "IEND", {});

    // A plain write, as Qt's writer makes: a picture for review needs no sync to the disk, and a sync
    // for each of thousands of screenshots costs the kernel seconds.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(png) == png.size() && file.flush();
}
