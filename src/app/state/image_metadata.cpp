#include "state/image_metadata.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <optional>

namespace {

using Bytes = QByteArrayView;

quint8 byteAt(Bytes data, qint64 at) { return static_cast<quint8>(data[at]); }

quint16 read16(Bytes data, qint64 at, bool bigEndian) {
    return bigEndian ? qFromBigEndian<quint16>(data.data() + at) : qFromLittleEndian<quint16>(data.data() + at);
}

quint32 read32(Bytes data, qint64 at, bool bigEndian) {
    return bigEndian ? qFromBigEndian<quint32>(data.data() + at) : qFromLittleEndian<quint32>(data.data() + at);
}

bool _startsWith(Bytes data, Bytes prefix) { return data.startsWith(prefix); }

// The orientation (1 to 8) of an APP1 payload that holds EXIF, or none.
std::optional<int> _exifOrientation(Bytes payload) {
    if (payload.size() < 14 || !_startsWith(payload, Bytes("Exif\0\0", 6)))
        return std::nullopt;
    const Bytes tiff = payload.sliced(6);
    bool bigEndian;
    if (_startsWith(tiff, "II"))
        bigEndian = false;
    else if (_startsWith(tiff, "MM"))
        bigEndian = true;
    else
        return std::nullopt;
    const qint64 directory = read32(tiff, 4, bigEndian);
    if (tiff.size() < directory + 2)
        return std::nullopt;
    const int entries = read16(tiff, directory, bigEndian);
    for (int k = 0; k < entries; ++k) {
        const qint64 entry = directory + 2 + 12 * qint64(k);
        if (entry + 12 > tiff.size())
            return std::nullopt;
        if (read16(tiff, entry, bigEndian) != 0x0112 || read16(tiff, entry + 2, bigEndian) != 3)
            continue;
        const int value = read16(tiff, entry + 8, bigEndian);
        return value >= 1 && value <= 8 ? std::optional<int>(value) : std::nullopt;
    }
    return std::nullopt;
}

// A big-endian EXIF segment with the one entry Orientation.
QByteArray _withOrientation(int orientation) {
    static const char segment[] = "\xFF\xE1\x00\x22"
                                  "Exif\x00\x00"
                                  "MM\x00\x2A\x00\x00\x00\x08"
                                  "\x00\x01"
                                  "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x00\x00\x00"
                                  "\x00\x00\x00\x00";
    QByteArray bytes(segment, sizeof segment - 1);
    bytes[29] = char(orientation);
    return bytes;
}

bool droppedJpegSegment(quint8 marker, Bytes payload) {
    if (marker == 0xE1)
        return true;
    if (marker == 0xE2)
        return payload.size() < 12 || !_startsWith(payload, Bytes("ICC_PROFILE\0", 12));
    return (marker >= 0xE3 && marker <= 0xED) || marker == 0xEF || marker == 0xFE;
}

bool isRestart(quint8 marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Where the entropy-coded data that starts at `from` ends: at the next marker
// other than a restart marker, read as decoders read it. A stuffed FF 00 and
// a restart marker belong to the data even after fill bytes (FF FF ... 00),
// so that no block hidden behind them is mistaken for a segment of ours and
// copied whole, to become a real segment once the fill bytes are gone.
qint64 entropyCodedEnd(Bytes data, qint64 from) {
    qint64 j = from;
    while (j + 1 < data.size()) {
        if (byteAt(data, j) != 0xFF) {
            ++j;
            continue;
        }
        qint64 next = j + 1;
        while (next + 1 < data.size() && byteAt(data, next) == 0xFF)
            ++next;
        const quint8 marker = byteAt(data, next);
        if (marker != 0x00 && !isRestart(marker))
            break;
        j = next + 1;
    }
    return j;
}

std::optional<QByteArray> _jpeg(Bytes data) {
    if (data.size() < 4 || byteAt(data, 0) != 0xFF || byteAt(data, 1) != 0xD8)
        return std::nullopt;
    QByteArray out("\xFF\xD8", 2);
    std::optional<int> orientation;
    std::optional<qint64> insertAt;
    qint64 i = 2;
    while (i + 1 < data.size()) {
        if (byteAt(data, i) != 0xFF)
            return std::nullopt;
        const quint8 marker = byteAt(data, i + 1);
        if (marker == 0x01 || isRestart(marker)) {
            out.append(data.sliced(i, 2));
            i += 2;
            continue;
        }
        if (marker == 0xFF) {
            i += 1;
            continue;
        }
        if (marker == 0xD9) {
            out.append("\xFF\xD9", 2);
            if (orientation.value_or(1) != 1)
                out.insert(insertAt.value_or(2), _withOrientation(*orientation));
            return out;
        }
        // FF 00 is stuffing inside entropy-coded data, never a marker:
        // decoders look past it for the next marker, so whatever it would
        // enclose as a segment may be read as metadata.
        if (marker == 0x00 || i + 3 >= data.size())
            return std::nullopt;
        const qint64 length = read16(data, i + 2, true);
        const qint64 end = i + 2 + length;
        if (length < 2 || end > data.size())
            return std::nullopt;
        const Bytes payload = data.sliced(i + 4, end - (i + 4));
        if (marker == 0xE1 && !orientation)
            orientation = _exifOrientation(payload);
        if (!droppedJpegSegment(marker, payload)) {
            out.append(data.sliced(i, end - i));
            if (marker == 0xE0 && !insertAt)
                insertAt = out.size();
        }
        i = end;
        if (marker == 0xDA) {
            const qint64 dataEnd = entropyCodedEnd(data, end);
            out.append(data.sliced(end, dataEnd - end));
            i = dataEnd;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> _png(Bytes data) {
    static const Bytes signature("\x89PNG\r\n\x1A\n", 8);
    if (data.size() < 8 || !_startsWith(data, signature))
        return std::nullopt;
    static const QList<Bytes> dropped = {"eXIf", "tEXt", "zTXt", "iTXt", "tIME"};
    QByteArray out = signature.toByteArray();
    qint64 offset = 8;
    while (data.size() - offset >= 12) {
        const qint64 end = offset + 12 + qint64(read32(data, offset, true));
        if (end > data.size())
            return std::nullopt;
        const Bytes type = data.sliced(offset + 4, 4);
        if (!dropped.contains(type))
            out.append(data.sliced(offset, end - offset));
        if (type == "IEND")
            return out;
        offset = end;
    }
    return std::nullopt;
}

std::optional<QByteArray> _webp(Bytes data) {
    if (data.size() < 12 || !_startsWith(data, "RIFF") || data.sliced(8, 4) != "WEBP")
        return std::nullopt;
    QByteArray chunks;
    qint64 offset = 12;
    while (data.size() - offset >= 8) {
        const Bytes type = data.sliced(offset, 4);
        const qint64 size = read32(data, offset + 4, false);
        if (offset + 8 + size > data.size())
            return std::nullopt;
        const qint64 end = std::min<qint64>(offset + 8 + size + (size % 2), data.size());
        if (type != "EXIF" && type != "XMP ") {
            const qsizetype at = chunks.size();
            chunks.append(data.sliced(offset, end - offset));
            if (type == "VP8X" && size > 0)
                chunks[at + 8] = char(chunks[at + 8] & 0xF3);
        }
        offset = end;
    }
    QByteArray out("RIFF");
    out.resize(8);
    qToLittleEndian<quint32>(quint32(chunks.size() + 4), out.data() + 4);
    return out + "WEBP" + chunks;
}

// The picture decoded with its orientation applied and encoded afresh in
// the same format, carrying nothing but its pixels and colour space.
std::optional<QByteArray> reencoded(const QByteArray &bytes, const QByteArray &format) {
    QBuffer input;
    input.setData(bytes);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return std::nullopt;
    // A copy through raw pixels leaves the decoder's text keys behind.
    const QImage image = decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage pixels(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    pixels = pixels.copy();
    pixels.setColorSpace(decoded.colorSpace());

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, format);
    writer.setQuality(90);
    if (!writer.write(pixels))
        return std::nullopt;
    return output.data();
}

struct Rewriter {
    QLatin1StringView mimeType;
    std::optional<QByteArray> (*rewrite)(Bytes);
    const char *format; // of the image writer
};

constexpr Rewriter rewriters[] = {
    {QLatin1StringView("image/jpeg"), _jpeg, "jpeg"},
    {QLatin1StringView("image/png"), _png, "png"},
    {QLatin1StringView("image/webp"), _webp, "webp"},
};

} // namespace

StrippedImage stripImageMetadata(const QByteArray &bytes, const QString &mimeType) {
    for (const Rewriter &rewriter : rewriters) {
        if (mimeType != rewriter.mimeType)
            continue;
        try {
            if (auto rewritten = rewriter.rewrite(bytes))
                return {std::move(*rewritten), true};
            if (auto pixels = reencoded(bytes, rewriter.format))
                return {std::move(*pixels), true};
        } catch (const std::exception &) {
            // The picture goes out as it came in, marked as not stripped.
        }
        break;
    }
    return {bytes, false};
}
