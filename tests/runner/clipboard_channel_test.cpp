/*
 * Puts different contents on the real application clipboard and asks the runner's channel about
 * them as the application would. Each case goes through "read", which sums up files, text and
 * image, and then "image", which answers null or a map holding PNG bytes. The table pairs a
 * function that fills the clipboard with the answers expected from both calls. A second test
 * covers method names the channel does not know.
 */
#include "clipboard_channel.h"

#include "channel_call.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora::engine;

namespace {

const auto clipboardChannel = QStringLiteral("brastel.quorin/clipboard");

// The buffer writes straight into the array, which is declared first so that it outlives the
// buffer.
QByteArray pngOf(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QImage redSquare() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

struct ClipboardCase {
    const char *name;
    std::function<void(QMimeData &)> fill;
    ValueList files;
    bool text;
    bool image;
    // What "image" answers under "png": none for null, else a check of the bytes.
    std::function<bool(const QByteArray &)> png;
};

TEST(ClipboardChannel, SummarisesTheClipboardAndHandsOutItsImage) {
    const QByteArray givenPng = pngOf(redSquare());
    // Bytes that are not PNG decode to a null image of size 0x0, so the size check fails first and
    // no pixel is read from it.
    const auto decodesToRed = [](const QByteArray &png) {
        const QImage image = QImage::fromData(png, "PNG");
        return image.size() == QSize(8, 8) && image.pixelColor(3, 3) == QColor(Qt::red);
    };
    const std::vector<ClipboardCase> cases{
        {"empty", [](QMimeData &) {}, {}, false, false, nullptr},
        {"files in order, remote links left out",
         [](QMimeData &data) {
             data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")),
                           QUrl(QStringLiteral("https://example.org/x.png")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/dossier été/a.pdf"))});
         },
         {Value("/tmp/b.txt"), Value("/tmp/dossier été/a.pdf")}, false, false, nullptr},
        {"text only", [](QMimeData &data) { data.setText(QStringLiteral("bonjour")); }, {}, true, false, nullptr},
        {"an image without PNG is handed out as PNG",
         [](QMimeData &data) { data.setImageData(redSquare()); }, {}, false, true, decodesToRed},
        {"the PNG itself when there is one",
         [&](QMimeData &data) {
             data.setData(QStringLiteral("image/png"), givenPng);
             // Text and image are reported independently: with both on the clipboard, both flags
             // are true.
             data.setText(QStringLiteral("caption"));
         },
         {}, true, true, [&](const QByteArray &png) { return png == givenPng; }},
    };
    // The messenger is declared before the channel that refers to it, so it is destroyed after it.
    // The same channel serves all cases, so each answer has to reflect the clipboard as it is now.
    Messenger messenger;
    runner::ClipboardChannel channel(messenger);
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        auto *data = new QMimeData;
        test.fill(*data);
        // The clipboard takes ownership of the data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);

        // Arguments are ignored.
        const auto read = callChannel(messenger, clipboardChannel, QStringLiteral("read"), qint32(7));
        ASSERT_EQ(read.kind(), MethodResponse::Kind::success);
        // Comparing the whole map also catches a missing or an extra key.
        EXPECT_EQ(read.value(), Value(ValueMap{{QStringLiteral("files"), test.files},
                                               {QStringLiteral("text"), test.text},
                                               {QStringLiteral("image"), test.image}}));

        const auto image = callChannel(messenger, clipboardChannel, QStringLiteral("image"));
        ASSERT_EQ(image.kind(), MethodResponse::Kind::success);
        // A case built with nullptr holds an empty function, which tests as false; calling it
        // would throw.
        if (!test.png) {
            EXPECT_TRUE(image.value().isNull());
            continue;
        }
        const auto *map = image.value().as<ValueMap>();
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->size(), 1u);
        // The pointer leads into the answer, so `image` has to stay alive until the check below.
        const auto *png = memberOf(image.value(), "png").as<QByteArray>();
        ASSERT_NE(png, nullptr);
        EXPECT_TRUE(test.png(*png));
    }
    QGuiApplication::clipboard()->clear();
}

// Names are matched exactly: "Read" differs from "read" only in case, and "files" is a key of the
// answer to "read", not a method.
TEST(ClipboardChannel, AnswersOtherMethodsAsNotImplemented) {
    Messenger messenger;
    runner::ClipboardChannel channel(messenger);
    for (const auto &method : {QStringLiteral("Read"), QStringLiteral("files"), QString()})
        EXPECT_EQ(callChannel(messenger, clipboardChannel, method).kind(), MethodResponse::Kind::notImplemented);
}

} // namespace
