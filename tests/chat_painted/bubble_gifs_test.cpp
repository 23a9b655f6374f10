#include "screens/chat/painted/bubble_gifs.h"

#include "run_task.h"

#include <QColor>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>

namespace {

// A 1x1 GIF that shows red, then blue, 50 ms each, for ever; or red alone.
QByteArray gifOf(std::initializer_list<int> colourIndexes) {
    QByteArray gif("GIF89a");
    const auto add = [&gif](std::initializer_list<int> bytes) {
        for (const int byte : bytes)
            gif.append(char(byte));
    };
    add({1, 0, 1, 0, 0x80, 0, 0});              // 1x1, a global table of two colours
    add({0xFF, 0, 0, 0, 0, 0xFF});              // red, blue
    add({0x21, 0xFF, 0x0B});                    // loop for ever
    gif.append("NETSCAPE2.0");
    add({3, 1, 0, 0, 0});
    for (const int index : colourIndexes) {
        add({0x21, 0xF9, 4, 0, 5, 0, 0, 0});    // 50 ms
        add({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
        add({2, 2, index ? 0x4C : 0x44, 0x01, 0});  // clear, the one pixel, end
    }
    add({0x3B});
    return gif;
}

BubbleGifs::Fetch answering(QByteArray bytes) {
    return [bytes](const AttachmentRef &) -> QCoro::Task<QByteArray> { co_return bytes; };
}

AttachmentRef gifAttachment() {
    AttachmentRef gif;
    gif.id = 7;
    gif.mime = QStringLiteral("image/gif");
    return gif;
}

} // namespace

TEST(BubbleGifs, AGifMovesWhileDrawnPausesOutOfSightAndMovesOnWhenDrawnAgain) {
    BubbleGifs gifs(answering(gifOf({0, 1})));
    int frames = 0;
    QObject::connect(&gifs, &BubbleGifs::frameChanged, [&frames](qint64 id) {
        EXPECT_EQ(id, 7);
        ++frames;
    });
    const AttachmentRef gif = gifAttachment();
    EXPECT_TRUE(gifs.frame(gif).isNull()) << "nothing to draw before the bytes";

    // Drawn at every frame, it shows both of its pictures.
    QSet<QRgb> seen;
    ASSERT_TRUE(waitUntil([&] {
        if (const QImage frame = gifs.frame(gif); !frame.isNull())
            seen.insert(frame.pixel(0, 0) | 0xFF000000u);
        return seen.size() == 2;
    }, std::chrono::seconds(5)));
    EXPECT_TRUE(seen.contains(QColor(Qt::red).rgb()));
    EXPECT_TRUE(seen.contains(QColor(Qt::blue).rgb()));

    // No longer drawn: a few frames on, it stops asking to be drawn.
    const int drawnUntil = frames;
    ASSERT_TRUE(waitUntil([&] { return frames > drawnUntil + BubbleGifs::framesUnseen - 1; }));
    const int pausedAt = frames;
    runEventsFor(std::chrono::milliseconds(400));
    EXPECT_EQ(frames, pausedAt) << "a GIF out of sight keeps running";
    EXPECT_LE(pausedAt - drawnUntil, BubbleGifs::framesUnseen);

    // Drawn again, it moves on.
    gifs.frame(gif);
    EXPECT_TRUE(waitUntil([&] { return frames > pausedAt; }));
}

TEST(BubbleGifs, AStillPictureOrAFailedLoadGivesNoFrame) {
    const AttachmentRef gif = gifAttachment();
    for (const bool fails : {false, true}) {
        BubbleGifs gifs(fails ? BubbleGifs::Fetch([](const AttachmentRef &) -> QCoro::Task<QByteArray> {
            throw std::runtime_error("gone");
            co_return QByteArray();
        })
                              : answering(gifOf({0})));
        gifs.frame(gif);
        runEventsFor(std::chrono::milliseconds(200));
        EXPECT_TRUE(gifs.frame(gif).isNull()) << (fails ? "failed load" : "single picture");
    }
}
