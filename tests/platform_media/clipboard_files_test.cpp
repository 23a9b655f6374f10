/*
 * Checks how a paste is chosen from the clipboard and how a clipboard bitmap becomes a PNG. The
 * bitmap tests call the conversion directly on hand-built headers. The paste tests put a handler
 * on the host side of the clipboard channel: the application first asks for a summary, and asks
 * for the picture only if no files were found and any text is a bare address. An empty result
 * means that the paste is left to be treated as text.
 */
#include "platform/clipboard_files.h"
#include "platform/png_of_dib.h"

#include "crypto/bytes_source.h"
#include "engine/messenger.h"

#include "run_task.h"
#include "sample_files.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using velmora::engine::MethodCall;
using velmora::engine::Messenger;
using velmora::engine::Reply;
using velmora::engine::Side;
using velmora::engine::Value;
using velmora::engine::ValueList;
using velmora::engine::ValueMap;

// A 2x2 bitmap of 32 bits per pixel with colour masks, as the clipboard holds it, plus slack.
QByteArray bitFieldsDib() {
    // Zero-filled, so header fields that are not written below read as 0.
    QByteArray dib(40, '\0');
    qToLittleEndian<quint32>(40, dib.data());
    qToLittleEndian<qint32>(2, dib.data() + 4);
    qToLittleEndian<qint32>(2, dib.data() + 8); // bottom-up
    qToLittleEndian<quint16>(1, dib.data() + 12);
    qToLittleEndian<quint16>(32, dib.data() + 14);
    qToLittleEndian<quint32>(3, dib.data() + 16);
    // The masks follow the 40-byte header in the order red, green, blue. Stored little-endian,
    // they put blue in the first byte of each pixel.
    for (const quint32 mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) {
        char bytes[4];
        qToLittleEndian(mask, bytes);
        dib.append(bytes, 4);
    }
    // Bottom row then top row, blue-green-red-unused.
    dib.append(QByteArray::fromHex("0000ff00" "00ff0000" "ff000000" "ffffff00"));
    dib.append(QByteArray(64, '\x7f')); // the clipboard block may be longer than the bitmap
    return dib;
}

// Builds a header with just the fields that decide where the pixels start. The buffer holds at
// least 40 bytes before the slack, so the writes stay inside it even when the declared header size
// is smaller, as with 39.
QByteArray dibHeader(quint32 headerSize, quint16 bitCount, quint32 compression, quint32 coloursUsed) {
    QByteArray dib(qMax<qsizetype>(headerSize, 40) + 2048, '\0');
    qToLittleEndian<quint32>(headerSize, dib.data());
    qToLittleEndian<quint16>(bitCount, dib.data() + 14);
    qToLittleEndian<quint32>(compression, dib.data() + 16);
    qToLittleEndian<quint32>(coloursUsed, dib.data() + 32);
    return dib;
}

TEST(PngOfDib, PlacesThePixelsAfterHeaderMasksAndPalette) {
    struct Case {
        const char *name;
        QByteArray dib;
        std::optional<quint32> offset;
    };
    // An offset counts from the start of a bitmap file, whose own header adds 14 bytes. Three
    // masks give 14 + 40 + 12 = 66 and four give 70, while a 124-byte header already contains
    // them: 14 + 124 = 138. With 8 bits and no colour count the palette has 256 entries of 4
    // bytes: 14 + 40 + 1024 = 1078. The last case declares 0x29, that is 41 bytes, but holds 40.
    const Case cases[] = {
        {"40-byte header, bit fields", dibHeader(40, 32, 3, 0), 66},
        {"40-byte header, alpha bit fields", dibHeader(40, 32, 6, 0), 70},
        {"124-byte header, bit fields", dibHeader(124, 32, 3, 0), 138},
        {"8 bits, no colour count", dibHeader(40, 8, 0, 0), 1078},
        {"8 bits, 16 colours", dibHeader(40, 8, 0, 16), 14 + 40 + 64},
        {"24 bits", dibHeader(40, 24, 0, 0), 54},
        {"too short", QByteArray(39, '\0'), std::nullopt},
        {"header below 40", dibHeader(39, 32, 0, 0), std::nullopt},
        {"header longer than the data", dibHeader(40, 32, 0, 0).left(40).replace(0, 4, QByteArray::fromHex("29000000")),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dibPixelOffset(c.dib), c.offset);
    }
    EXPECT_FALSE(pngOfDib(QByteArray(39, '\0')));
    EXPECT_FALSE(pngOfDib(dibHeader(40, 32, 0, 0).left(40))); // no pixels: does not decode
}

TEST(PngOfDib, ConvertsAClipboardBitmapToPng) {
    const std::optional<QByteArray> png = pngOfDib(bitFieldsDib());
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    const QImage picture = QImage::fromData(*png, "PNG");
    ASSERT_EQ(picture.size(), QSize(2, 2));
    // Image coordinates start at the top left while the bitmap stores its bottom row first, so
    // blue, the third pixel in the data, has to appear here.
    EXPECT_EQ(picture.pixelColor(0, 0).rgb(), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixelColor(1, 0).rgb(), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixelColor(0, 1).rgb(), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(1, 1).rgb(), qRgb(0, 255, 0));
}

TEST(ClipboardFilesNames, APastedPictureIsNamedByTheSecondAndHeldInMemory) {
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 30, 5, 678));
    // The name keeps the time down to the second, and the 678 milliseconds are dropped.
    const OutgoingFile picture = ClipboardFiles::pastedImage(QByteArray("PNGDATA"), at);
    EXPECT_EQ(picture.name(), QStringLiteral("image-20260307T093005.png"));
    EXPECT_FALSE(picture.path());
    EXPECT_FALSE(picture.readsRanges());
    EXPECT_EQ(runTask(picture.length()), 7);
    // The source stays alive until the end of this statement, long enough for the cast to inspect
    // it.
    EXPECT_NE(dynamic_cast<BytesSource *>(runTask(picture.source()).get()), nullptr);
}

TEST(ClipboardFilesNames, OnlyABareAddressCounts) {
    struct Case {
        const char *text;
        bool bare;
    };
    // Surrounding blanks and line breaks are ignored, but a second address or ordinary words
    // disqualify the text. The scheme is compared with case, so HTTPS does not count, and ftp is
    // not among the accepted ones.
    const Case cases[] = {{"https://example.org/a.png", true},
                          {"  \n http://x/y?z=1 \r\n", true},
                          {"file:///home/a.png", true},
                          {"data:image/png;base64,AAAA", true},
                          {"blob:https://x/1", true},
                          {"https://a/1 https://b/2", false},
                          {"A sunset over the sea", false},
                          {"ftp://x/y", false},
                          {"HTTPS://x/y", false},
                          {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ClipboardFiles::onlyAddress(QString::fromUtf8(c.text)), c.bare);
    }
}

// The runner's side of the clipboard channel, answering what the test puts there.
class ClipboardFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_files.isValid());
        // Answers "read" with the summary and any other method with the picture. The handler looks
        // at the members at the time of the call, so a test can change them between two reads.
        _messenger.setHandler(Side::host, ClipboardFiles::channel, [this](const MethodCall &call, Reply reply) {
            calls.append(call.method);
            const Value &answer = call.method == QLatin1String("read") ? summary : picture;
            if (failWith)
                reply.error(*failWith);
            else
                reply.success(answer);
        });
        // The text is read from the real application clipboard, so what an earlier test left there
        // has to go.
        QGuiApplication::clipboard()->clear();
    }

    QString path(const char *name) const { return _files.path(name); }
    Value files(std::initializer_list<const char *> names) const { return _files.paths(names); }
    std::optional<ClipboardPaste> read() { return runTask(ClipboardFiles::read(&_messenger)); }

    SampleFiles _files;
    Messenger _messenger;
    Value summary;
    Value picture;
    // When set, each call on the channel fails with this error code.
    std::optional<QString> failWith;
    QStringList calls;
};

TEST_F(ClipboardFilesTest, CopiedFilesWinAndFoldersAreFlagged) {
    struct Case {
        const char *name;
        Value files;
        std::optional<QStringList> names;
        bool folders;
    };
    // No names at all means no paste, as when each path has vanished. An empty list is different:
    // a folder alone still gives a paste, with no files but with the flag, so that the folder can
    // be reported.
    const Case cases[] = {
        {"two files and a folder", files({"a.txt", "folder", "b.txt"}), QStringList{"a.txt", "b.txt"}, true},
        {"a folder alone", files({"folder"}), QStringList{}, true},
        {"vanished paths", files({"gone", "also-gone"}), std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A picture beside the files never wins.
        summary = Value(ValueMap{{"files", c.files}, {"text", false}, {"image", true}});
        calls.clear();
        const std::optional<ClipboardPaste> paste = read();
        ASSERT_EQ(paste.has_value(), c.names.has_value());
        // A single call shows that the picture was not even requested, although the summary
        // announced one.
        EXPECT_EQ(calls, QStringList{"read"});
        if (!paste)
            continue;
        QStringList names;
        for (const OutgoingFile &file : paste->files)
            names.append(file.name());
        EXPECT_EQ(names, *c.names);
        EXPECT_EQ(paste->folders, c.folders);
    }
}

TEST_F(ClipboardFilesTest, APictureWinsOverTextOnlyWhenTheTextIsABareAddress) {
    // The expected bytes come from the same conversion, whose pixels are checked in an earlier
    // test; here it matters only which data was chosen.
    const QByteArray png = *pngOfDib(bitFieldsDib());
    struct Case {
        const char *name;
        bool text;
        const char *clipboardText;
        Value image;
        std::optional<QByteArray> pasted;
    };
    // A PNG is preferred to a bitmap and passed through unchanged, even when it is not a real
    // picture. An empty PNG entry counts as absent and lets the bitmap in. A caption beside the
    // picture makes the text win.
    const Case cases[] = {
        {"PNG beside a bitmap is taken unchanged", false, "", Value(ValueMap{{"png", QByteArray("PNG")}, {"dib", bitFieldsDib()}}),
         QByteArray("PNG")},
        {"a bitmap alone is converted", false, "", Value(ValueMap{{"png", QByteArray()}, {"dib", bitFieldsDib()}}), png},
        {"with a bare address", true, " https://example.org/cat.png\n", Value(ValueMap{{"png", QByteArray("PNG")}}),
         QByteArray("PNG")},
        {"with a caption", true, "A cat on a mat", Value(ValueMap{{"png", QByteArray("PNG")}}), std::nullopt},
        {"a bitmap that does not decode", false, "", Value(ValueMap{{"dib", QByteArray(39, 'x')}}), std::nullopt},
        {"nothing there", false, "", Value(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The summary only says that there is text; the words themselves come from here.
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboardText));
        summary = Value(ValueMap{{"files", Value(ValueList{})}, {"text", c.text}, {"image", true}});
        picture = c.image;
        const std::optional<ClipboardPaste> paste = read();
        ASSERT_EQ(paste.has_value(), c.pasted.has_value());
        if (!paste)
            continue;
        ASSERT_EQ(paste->files.size(), 1);
        EXPECT_FALSE(paste->folders);
        // The name is taken from the current time, so only its shape can be compared.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^image-\\d{8}T\\d{6}\\.png$")).match(paste->files.first().name()).hasMatch());
        EXPECT_EQ(runTask(paste->files.first().readAsBytes()), *c.pasted);
    }
}

TEST_F(ClipboardFilesTest, FailuresOfTheChannelMeanATextPasteAndOddShapesRaise) {
    // The summary has no files entry, which is accepted as no files.
    summary = Value(ValueMap{{"text", true}, {"image", false}});
    EXPECT_FALSE(read());
    summary = Value();
    EXPECT_FALSE(read());
    failWith = QStringLiteral("clipboard_busy");
    EXPECT_FALSE(read());
    failWith.reset();

    // Neither a messenger without a handler nor a null one is an error; both leave the paste as
    // text.
    Messenger unserved;
    EXPECT_FALSE(runTask(ClipboardFiles::read(&unserved)));
    EXPECT_FALSE(runTask(ClipboardFiles::read(nullptr)));

    // An answer of the wrong shape is treated differently from a failed call: a number among the
    // paths, or a picture that is no map, raises an exception instead of falling back to text.
    summary = Value(ValueMap{{"files", Value(ValueList{Value(qint32(1))})}});
    EXPECT_THROW(read(), std::invalid_argument);
    summary = Value(ValueMap{{"image", true}});
    picture = Value(QByteArray("not a map"));
    EXPECT_THROW(read(), std::invalid_argument);
}

} // namespace
