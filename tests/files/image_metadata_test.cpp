/*
 * Tests stripImageMetadata on pictures that Qt encodes and that the helpers then fill with
 * hand-built metadata. Because the clean encoding is kept, many results can be compared byte for
 * byte with the picture before the metadata went in. The tests cover three outcomes: the container
 * is rewritten around untouched image data, the pixels are encoded afresh, or the input comes back
 * unchanged with stripped false. Small builders for TIFF, JPEG, PNG and WebP work out the lengths,
 * offsets and checksums, so their arithmetic has to match each format.
 */
#include "files_support.h"
#include "state/image_metadata.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using files_support::be16;
using files_support::be32;
using files_support::le32;

// An entry is 12 bytes: 2 for the tag, 2 for the type, 4 for the count and 4 for the value. Short
// values are padded on the right, so be16(6) becomes 00 06 00 00. Values longer than 4 bytes must
// be stored elsewhere and passed here as an offset.
QByteArray ifdEntry(int tag, int type, quint32 count, const QByteArray &value) {
    return be16(tag) + be16(type) + be32(count) + value.leftJustified(4, '\0', true);
}

// A big-endian TIFF block: IFD0 holds a date, the orientation (when given)
// and a pointer to a GPS directory with a latitude.
QByteArray tiffWithGpsAndDate(std::optional<int> orientation) {
    const int entries = orientation ? 3 : 2;
    // Offsets count from the start of the TIFF block: 8 for the header, 2 for the entry count, 12
    // per entry and 4 for the next-directory link. With an orientation the date is at 50, the GPS
    // directory at 70 and the latitude at 100; without one, each comes 12 bytes earlier. Adding an
    // entry or changing a value's size means updating these sums.
    const quint32 dateAt = 8 + 2 + 12 * entries + 4;
    const quint32 gpsAt = dateAt + 20;
    const quint32 latitudeAt = gpsAt + 2 + 2 * 12 + 4;
    // The explicit size keeps the zero byte, which would otherwise end the string. The 8 places
    // the first directory right after this header.
    QByteArray tiff = QByteArray("MM\0\x2A", 4) + be32(8) + be16(entries);
    tiff += ifdEntry(0x0132, 2, 20, be32(dateAt));
    if (orientation)
        tiff += ifdEntry(0x0112, 3, 1, be16(*orientation));
    tiff += ifdEntry(0x8825, 4, 1, be32(gpsAt)) + be32(0);
    // Nineteen characters and the closing zero, the 20 bytes that gpsAt allows for.
    tiff += QByteArray("2021:05:06 07:08:09", 20);
    tiff += be16(2) + ifdEntry(0x0001, 2, 2, QByteArray("N", 2)) + ifdEntry(0x0002, 5, 3, be32(latitudeAt)) + be32(0);
    // Three fractions, numerator before denominator: 48/1 degrees, 51/1 minutes and 2400/100 = 24
    // seconds.
    tiff += be32(48) + be32(1) + be32(51) + be32(1) + be32(2400) + be32(100);
    return tiff;
}

// The length field counts its own two bytes but not the marker, so an empty payload gives 2. It
// has 16 bits, so a payload can be at most 65,533 bytes.
QByteArray jpegSegment(quint8 marker, const QByteArray &payload) {
    return QByteArray("\xFF", 1) + char(marker) + be16(int(payload.size()) + 2) + payload;
}

QByteArray exifSegment(std::optional<int> orientation) {
    return jpegSegment(0xE1, QByteArray("Exif\0\0", 6) + tiffWithGpsAndDate(orientation));
}

// Shares the marker 0xE1 with EXIF, so only the identifier at the start of the payload tells the
// two apart. The 29 bytes include the identifier's closing zero.
const QByteArray xmpSegment = jpegSegment(
    0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + "<x:xmpmeta><exif:GPSLatitude>48,51N</exif:GPSLatitude></x:xmpmeta>");

// A picture with a different colour in each quarter, so that a rotation shows.
QImage quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            // Red is top left, green top right, blue bottom left and white bottom right. A
            // clockwise quarter turn brings blue to the top left and red to the top right.
            image.setPixel(x, y, bottom ? (right ? 0xFFFFFFFF : 0xFF0000FF) : (right ? 0xFF00FF00 : 0xFFFF0000));
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format, int quality = 95) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return buffer.data();
}

// Applies the stored orientation, so the result is the picture as a viewer shows it. A failed read
// gives a null image, which the size checks of the callers catch.
QImage decoded(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QImageIOHandler::Transformations transformationOf(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    return QImageReader(&buffer).transformation();
}

// The JPEG Qt writes, cut after its JFIF segment, with the given segments inserted there.
QByteArray jpegWith(const QByteArray &plainJpeg, const QByteArray &segments) {
    // The length of the first segment sits at offset 4, after the start marker and the segment's
    // own marker, and counts itself. A length of 16 puts the cut at byte 20. This holds only if a
    // segment with a length comes first.
    const qsizetype afterApp0 = 4 + qFromBigEndian<quint16>(plainJpeg.constData() + 4);
    return plainJpeg.first(afterApp0) + segments + plainJpeg.sliced(afterApp0);
}

// JPEG is lossy, so the colours are only roughly kept. The four test colours differ by 255 in at
// least one channel, so a margin of 40 cannot confuse them.
bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// Looks for text planted by the helpers and the tests. New test metadata needs its own marker text
// added here to be noticed.
void expectNoMetadataText(const QByteArray &bytes) {
    for (const char *text : {"2021:05:06", "xmpmeta", "made on", "FPXR", "Creation"})
        EXPECT_FALSE(bytes.contains(text)) << text;
}

} // namespace

TEST(ImageMetadataTest, JpegKeepsPixelsOrientationAndIccOnly) {
    // Twice as wide as high, so a quarter turn also shows in the size.
    const QByteArray plain = encoded(quarters(40, 20), "JPEG");
    ASSERT_EQ(plain.mid(2, 2), QByteArray("\xFF\xE0", 2)) << "Qt's JPEG starts with a JFIF segment";
    const QByteArray icc = jpegSegment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14) + "not-a-real-profile");
    const QByteArray input =
        jpegWith(plain, xmpSegment + exifSegment(6) + icc + jpegSegment(0xE2, "FPXR\0data") + jpegSegment(0xFE, "made on a phone")) +
        "appended after the end";

    const StrippedImage out = stripImageMetadata(input, "image/jpeg");
    EXPECT_TRUE(out.stripped);
    const qsizetype afterApp0 = 4 + qFromBigEndian<quint16>(plain.constData() + 4);
    EXPECT_EQ(out.bytes.first(afterApp0), plain.first(afterApp0));
    const QByteArray orientation = QByteArray::fromHex("FFE10022457869660000" "4D4D002A00000008" "0001" "011200030000000100060000" "00000000");
    // The new segment is 36 bytes: the 2-byte marker and a length of 0x22 = 34. It has to come
    // directly after the JFIF segment.
    EXPECT_EQ(out.bytes.mid(afterApp0, 36), orientation);
    // The one match is the new orientation segment; a second would mean that the original EXIF
    // data was still there.
    EXPECT_EQ(out.bytes.count("Exif"), 1);
    EXPECT_TRUE(out.bytes.contains("ICC_PROFILE"));
    expectNoMetadataText(out.bytes);
    // Nothing follows the end marker, so the bytes appended to the input are gone.
    EXPECT_TRUE(out.bytes.endsWith("\xFF\xD9"));

    // The same pixels, shown turned clockwise.
    EXPECT_EQ(transformationOf(out.bytes), QImageIOHandler::TransformationRotate90);
    const QImage after = decoded(out.bytes);
    ASSERT_EQ(after.size(), QSize(20, 40));
    // Exact equality is possible because the compressed data is copied and not encoded again. Only
    // the orientation differs.
    EXPECT_EQ(after, decoded(plain).transformed(QTransform().rotate(90)));
}

TEST(ImageMetadataTest, JpegOrientationPlacement) {
    const QByteArray plain = encoded(quarters(16, 16), "JPEG");

    // Orientation 1 needs no segment.
    const StrippedImage upright = stripImageMetadata(jpegWith(plain, exifSegment(1)), "image/jpeg");
    EXPECT_TRUE(upright.stripped);
    EXPECT_EQ(upright.bytes, plain);

    // Without a JFIF segment the orientation goes right after the start
    // marker; an XMP segment before the EXIF one does not hide it.
    const qsizetype afterApp0 = 4 + qFromBigEndian<quint16>(plain.constData() + 4);
    const QByteArray noJfif = QByteArray("\xFF\xD8", 2) + xmpSegment + exifSegment(3) + plain.sliced(afterApp0);
    const StrippedImage turned = stripImageMetadata(noJfif, "image/jpeg");
    EXPECT_TRUE(turned.stripped);
    EXPECT_EQ(turned.bytes.mid(2, 4), QByteArray("\xFF\xE1\x00\x22", 4));
    // Offset 29 in the segment is the low byte of the orientation: 4 bytes of marker and length, 6
    // of identifier, 8 of TIFF header, 2 of entry count and 8 of the entry before its value put
    // the high byte at 28.
    EXPECT_EQ(quint8(turned.bytes[2 + 29]), 3);
    EXPECT_EQ(turned.bytes.sliced(2 + 36), plain.sliced(afterApp0));
}

TEST(ImageMetadataTest, JpegStrippingIsStableAroundFillBytesAndStuffing) {
    const QByteArray plain = encoded(quarters(16, 16), "JPEG");
    const QByteArray scanned = plain.chopped(2);  // up to the end of the scan data
    const QByteArray end("\xFF\xD9", 2);
    const QByteArray hidden = exifSegment(std::nullopt);
    // FF 00 and a length that would enclose the EXIF segment as one segment.
    const QByteArray enclosing = QByteArray("\x00", 1) + be16(int(hidden.size()) + 2) + hidden;
    // In scan data FF 00 stands for a plain FF byte, while extra FF bytes may come before a
    // marker. A parser that skips the fill bytes and then takes 00 for a marker would read the
    // length after it and copy the 122-byte EXIF segment through as the body of an unknown
    // segment. The cases put that sequence in different places.
    const struct {
        const char *name;
        QByteArray jpeg;
    } cases[] = {
        {"scan data ending in a fill byte, then FF 00 and a length", scanned + "\xFF\xFF" + enclosing + end},
        {"several fill bytes before FF 00", scanned + "\xFF\xFF\xFF" + enclosing + end},
        {"fill bytes before a restart marker and before FF 00",
         scanned + "\xFF\xFF\xD0\x12\x34\xFF\xFF" + enclosing + end},
        {"a segment after stuffing and fill bytes", scanned + QByteArray("\xFF\x00\x12\xFF\xFF", 5) + hidden + end},
        {"fill bytes before the end marker", scanned + "\xFF\xFF\xFF" + end},
        {"FF 00 and a length among the headers", jpegWith(plain, QByteArray("\xFF", 1) + enclosing)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StrippedImage once = stripImageMetadata(c.jpeg, "image/jpeg");
        EXPECT_TRUE(once.stripped);
        EXPECT_FALSE(once.bytes.contains("Exif"));
        expectNoMetadataText(once.bytes);
        // The image must still decode, so removing too much fails as well.
        EXPECT_EQ(decoded(once.bytes).size(), QSize(16, 16));
        // Its own output holds nothing more to remove.
        const StrippedImage twice = stripImageMetadata(once.bytes, "image/jpeg");
        EXPECT_TRUE(twice.stripped);
        EXPECT_EQ(twice.bytes, once.bytes);
    }
}

TEST(ImageMetadataTest, UnparsableStillImageIsReencodedUpright) {
    // A JPEG without its end marker cannot be rewritten; its pixels are
    // encoded afresh with the orientation (6: turn clockwise) applied.
    const QByteArray input = jpegWith(encoded(quarters(40, 20), "JPEG"), exifSegment(6)).chopped(2);
    const StrippedImage out = stripImageMetadata(input, "image/jpeg");
    EXPECT_TRUE(out.stripped);
    EXPECT_NE(out.bytes, input);
    expectNoMetadataText(out.bytes);
    EXPECT_FALSE(out.bytes.contains("Exif"));
    // The turn is now in the pixels. An orientation left in the file would make viewers turn the
    // picture a second time.
    EXPECT_EQ(transformationOf(out.bytes), QImageIOHandler::TransformationNone);
    const QImage image = decoded(out.bytes);
    ASSERT_EQ(image.size(), QSize(20, 40));
    // The points lie well inside each quarter of the 20 by 40 result, away from the edges where
    // compression mixes colours. Blue at the top left proves a clockwise turn, since a turn the
    // other way would put green there.
    EXPECT_TRUE(near(image.pixelColor(2, 2), Qt::blue));
    EXPECT_TRUE(near(image.pixelColor(17, 2), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(2, 37), Qt::white));
    EXPECT_TRUE(near(image.pixelColor(17, 37), Qt::green));

    // What cannot be decoded at all, and types not handled, go out unchanged and unstripped.
    for (const auto &[bytes, type] : QList<std::pair<QByteArray, QString>>{
             {QByteArray("\xFF\xD8garbage", 9), "image/jpeg"},
             {QByteArray("not a png"), "image/png"},
             {encoded(quarters(8, 8), "GIF"), "image/gif"}}) {
        const StrippedImage same = stripImageMetadata(bytes, type);
        EXPECT_FALSE(same.stripped) << type.toStdString();
        EXPECT_EQ(same.bytes, bytes) << type.toStdString();
    }
}

namespace {

quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and disturb the upper bits.
        crc ^= quint8(byte);
        // 0u - (crc & 1) is all ones when the low bit is set and zero when it is not, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers the type and the data.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data) {
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// Chunks start at even offsets, so data of odd length gets a zero byte that the size field does
// not count. The 33-byte XMP text below is stored with size 33 and takes up 34 bytes.
QByteArray webpChunk(const QByteArray &type, const QByteArray &data) {
    return type + le32(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

} // namespace

TEST(ImageMetadataTest, PngLosesTextExifAndTimeChunks) {
    const QByteArray plain = encoded(quarters(12, 12), "PNG");
    // The signature is 8 bytes and the IHDR chunk 25: 13 bytes of data plus 12 for length, type
    // and checksum. Metadata goes in after it because IHDR has to be the first chunk.
    const qsizetype afterIhdr = 8 + 25;
    ASSERT_EQ(plain.mid(12, 4), "IHDR");
    const QByteArray metadata = pngChunk("tEXt", QByteArray("Creation Time\0" "2021:05:06", 24)) +
                                pngChunk("eXIf", tiffWithGpsAndDate(6)) +
                                pngChunk("tIME", QByteArray::fromHex("07E5050607080900").left(7)) +
                                pngChunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0<x:xmpmeta/>", 35));
    const QByteArray input = plain.first(afterIhdr) + metadata + plain.sliced(afterIhdr) + "after the end";

    const StrippedImage out = stripImageMetadata(input, "image/png");
    EXPECT_TRUE(out.stripped);
    // Full equality shows that the other chunks are kept in order and that the bytes after the end
    // are dropped. Unlike with JPEG, the orientation 6 in the eXIf chunk leaves no trace in the
    // output.
    EXPECT_EQ(out.bytes, plain);

    // Without its end chunk the PNG can be neither rewritten nor decoded:
    // it is left as it is and not reported stripped.
    const QByteArray unended = plain.first(afterIhdr) + metadata + plain.sliced(afterIhdr).chopped(12);
    const StrippedImage same = stripImageMetadata(unended, "image/png");
    EXPECT_FALSE(same.stripped);
    EXPECT_EQ(same.bytes, unended);
}

TEST(ImageMetadataTest, WebpLosesExifAndXmpAndTheirFlags) {
    const QByteArray plain = encoded(quarters(12, 12), "WEBP", 100);
    ASSERT_EQ(plain.mid(8, 4), "WEBP");
    const QByteArray image = plain.sliced(12); // the one image chunk
    // Three reserved bytes, then width and height, each stored less one in three little-endian
    // bytes: 12 pixels become 0B 00 00. The flag byte is put in front when the chunk is built.
    const QByteArray canvas = QByteArray::fromHex("000000") + QByteArray::fromHex("0B0000") + QByteArray::fromHex("0B0000");
    // The RIFF size counts the four bytes of WEBP and the chunks, but not the first eight bytes.
    // Removing chunks must therefore also change this field.
    auto riff = [](const QByteArray &chunks) { return "RIFF" + le32(quint32(chunks.size() + 4)) + "WEBP" + chunks; };

    const QByteArray input = riff(webpChunk("VP8X", char(0x1C) + canvas) + image + webpChunk("EXIF", tiffWithGpsAndDate(6)) +
                                  webpChunk("XMP ", "<x:xmpmeta>2021:05:06</x:xmpmeta>"));
    const StrippedImage out = stripImageMetadata(input, "image/webp");
    EXPECT_TRUE(out.stripped);
    // The flags go from 0x1C to 0x10: the EXIF bit 0x08 and the XMP bit 0x04 are cleared with
    // their chunks, and the alpha bit 0x10 stays.
    EXPECT_EQ(out.bytes, riff(webpChunk("VP8X", char(0x10) + canvas) + image));
    // An exact pixel comparison, which is why the picture was encoded at quality 100.
    EXPECT_EQ(decoded(out.bytes).convertToFormat(QImage::Format_RGB32), quarters(12, 12));
}
