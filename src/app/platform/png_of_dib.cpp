/*
 * Puts a 14-byte file header in front of a clipboard bitmap so that Qt's BMP reader can decode it,
 * then writes the image as PNG. The header needs the offset of the pixels, which dibPixelOffset
 * works out from the information header alone.
 */
#include "platform/png_of_dib.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

namespace {

constexpr quint32 infoHeaderSize = 40;
constexpr quint32 bitFields = 3;
constexpr quint32 alphaBitFields = 6;
constexpr int pngDeflateLevel = 4;

template <typename T>
T readLittle(const QByteArray &bytes, qsizetype offset) {
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

} // namespace

std::optional<quint32> dibPixelOffset(const QByteArray &dib) {
    if (dib.size() < qsizetype(infoHeaderSize))
        return std::nullopt;
    const quint32 headerSize = readLittle<quint32>(dib, 0);
    if (headerSize < infoHeaderSize || headerSize > quint64(dib.size()))
        return std::nullopt;
    const quint16 bitCount = readLittle<quint16>(dib, 14);
    const quint32 compression = readLittle<quint32>(dib, 16);
    const quint64 coloursUsed = readLittle<quint32>(dib, 32);

    // Only a 40-byte header is followed by separate masks, three or four of 4 bytes each; longer
    // headers contain them.
    quint64 maskBytes = 0;
    if (headerSize == infoHeaderSize && compression == bitFields)
        maskBytes = 12;
    else if (headerSize == infoHeaderSize && compression == alphaBitFields)
        maskBytes = 16;
    quint64 paletteBytes = 4 * coloursUsed;
    // Zero colours means a full palette at 8 bits or fewer: 8 bits give 256 entries, 1024 bytes,
    // and an offset of 14 + 40 + 1024 = 1078.
    if (bitCount <= 8 && coloursUsed == 0)
        paletteBytes = 4 * (quint64(1) << bitCount);
    const quint64 offset = 14 + quint64(headerSize) + maskBytes + paletteBytes;
    if (offset > 0xFFFFFFFFu)
        return std::nullopt;
    return quint32(offset);
}

std::optional<QByteArray> pngOfDib(const QByteArray &dib) {
    const std::optional<quint32> pixelOffset = dibPixelOffset(dib);
    if (!pixelOffset || quint64(dib.size()) + 14 > 0xFFFFFFFFu)
        return std::nullopt;
    // Bytes 6 to 9 are reserved and stay zero; the size goes at 2 and the pixel offset at 10.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(dib.size() + 14), file.data() + 2);
    qToLittleEndian<quint32>(*pixelOffset, file.data() + 10);
    file += dib;

    QImage picture;
    if (!picture.loadFromData(file, "BMP") || picture.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.setCompression(pngDeflateLevel);
    if (!writer.write(picture))
        return std::nullopt;
    return png;
}
