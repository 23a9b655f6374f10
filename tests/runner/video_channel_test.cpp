// Posters of videos made for the test with GStreamer's own tools.
#include "poster_image.h"
#include "video_channel.h"

#include "channel_call.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>

using namespace velmora::engine;

namespace {

// Makes small videos with gst-launch-1.0, asks the video channel for their posters and compares
// the answered size, length and JPEG with what the pipeline put in. Colours show which frame was
// taken: red frames come first and green ones after, so a green poster proves that the seek went
// far enough. Requests travel through the fixture's messenger to the channel built on it. A file
// without a usable frame gives success with null, while arguments without a usable path give an
// error. The last test checks the buffer arithmetic alone, without a video.
const auto videoChannel = QStringLiteral("brastel.quorin/video");

// Runs gst-launch-1.0 with `pipeline` (tokens apart by spaces), whose token
// "SINK" stands for the file at `path`.
bool makeVideo(const QString &pipeline, const QString &path) {
    // An empty result means that the tool isn't installed, which counts as failure like a broken
    // pipeline.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launcher.isEmpty())
        return false;
    QStringList arguments{QStringLiteral("-q")};
    for (const auto &token : pipeline.split(u' ', Qt::SkipEmptyParts)) {
        // SINK becomes two arguments. They go to the process without a shell, so a path with
        // spaces stays whole, whereas the pipeline itself is split at each space and can't hold
        // quoted text.
        if (token == QLatin1String("SINK"))
            arguments += {QStringLiteral("filesink"), QStringLiteral("location=") + path};
        else
            arguments += token;
    }
    QProcess process;
    process.start(launcher, arguments);
    // Waits up to a minute, then wants a clean exit and a file that isn't empty, so that a
    // pipeline that wrote nothing isn't taken for a video.
    return process.waitForFinished(60000) && process.exitCode() == 0 && QFile(path).size() > 0;
}

// Frames of `count` red then `count2` green, 10 a second, as Motion JPEG in QuickTime.
QString redThenGreen(int width, int height, int red, int green) {
    // %3 occurs twice so that both sources have the same size and rate, as the frames are joined
    // into one stream. With 10 red and 80 green the video has 90 frames, or 9 seconds; with 0 red
    // it is green throughout.
    const QString caps = QStringLiteral("video/x-raw,width=%1,height=%2,framerate=10/1").arg(width).arg(height);
    return QStringLiteral("concat name=c ! jpegenc ! qtmux ! SINK "
                          "videotestsrc pattern=red num-buffers=%1 ! %3 ! c. "
                          "videotestsrc pattern=green num-buffers=%2 ! %3 ! c.")
        .arg(red)
        .arg(green)
        .arg(caps);
}

// Raw frames in Matroska, for sizes that JPEG cannot hold.
QString rawFrames(int width, int height, int count) {
    // The placeholders are filled by number, not by place in the text: %1 is the width, %2 the
    // height and %3 the count, although %3 comes first.
    return QStringLiteral("videotestsrc num-buffers=%3 ! video/x-raw,format=I420,width=%1,height=%2,framerate=10/1 "
                          "! matroskamux ! SINK")
        .arg(width)
        .arg(height)
        .arg(count);
}

// Marks the first track of a QuickTime file as turned clockwise by 90 degrees,
// as phones store portrait videos.
bool turnQuickTime(const QString &path) {
    // Patches the matrix in place and keeps the file's length. False means that the file couldn't
    // be opened, has no complete track header or wasn't written in full.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype header = bytes.indexOf("tkhd");
    // Version and flags, two dates, track id, reserved, duration, reserved,
    // layer, group, volume, reserved: 40 bytes before the matrix.
    const qsizetype matrix = header + 4 + 40;
    // A header of -1 means not found. The matrix takes nine values of four bytes, 36 in all, which
    // must lie within the file.
    if (header < 0 || matrix + 36 > bytes.size())
        return false;
    // The values are fixed point: 0x10000 is 1 with 16 fraction bits, and the last, 0x40000000, is
    // 1 with 30. The two off-diagonal ones make the quarter turn; the shift stays zero.
    const qint32 turned[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i)
        qToBigEndian(turned[i], bytes.data() + matrix + 4 * i);
    // Reading left the position at the end, so without this the patched copy would be appended.
    file.seek(0);
    return file.write(bytes) == bytes.size();
}

// JPEG and the colour conversion before it shift values a little, so each channel may be off by up
// to 59. Pure red still fails against pure green, at 255 apart.
bool near(QColor color, QColor expected) {
    return std::abs(color.red() - expected.red()) < 60 && std::abs(color.green() - expected.green()) < 60 &&
           std::abs(color.blue() - expected.blue()) < 60;
}

class VideoChannelTest : public ::testing::Test {
protected:
    // A missing tool fails the tests rather than skipping them, so a machine without it can't pass
    // unnoticed.
    void SetUp() override {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty())
            << "gst-launch-1.0 is missing: install gstreamer1.0-tools";
    }

    QString file(const QString &name) const { return folder.filePath(name); }

    MethodResponse poster(Value arguments) {
        return callChannel(messenger, videoChannel, QStringLiteral("poster"), std::move(arguments));
    }
    MethodResponse posterOf(const QString &path) { return poster(ValueMap{{QStringLiteral("path"), path}}); }

    QTemporaryDir folder;
    // Declared before `channel`, which is constructed from it.
    Messenger messenger;
    runner::VideoChannel channel{messenger};
};

// One video and the answer expected for it. The width and height are those of the video as shown,
// after any turn, while `jpeg` is the size of the poster made from it.
struct PosterCase {
    const char *name;
    QString file;
    QString pipeline;
    bool turned;
    // The longer side is at most 480 and small videos aren't enlarged: 1920x1080 gives 480x270 and
    // 64x48 stays. For 4000x2 the height would be 0.24, and it is kept at 1.
    QSize jpeg;
    qint32 width;
    qint32 height;
    qint64 durationMs;
};

// At 10 frames a second, one second in is frame 10 of the first video, counted from 0, and half a
// second in is frame 5 of the second. Both are the first green frame, so a seek that stops short
// shows red.
TEST_F(VideoChannelTest, MakesPostersOfVideos) {
    const std::vector<PosterCase> cases{
        // A third in is 3 s: the seek stops at one second, past the red.
        {"nine seconds", QStringLiteral("nine.mov"), redThenGreen(320, 240, 10, 80), false, {320, 240}, 320, 240,
         9000},
        // A third in is 0.5 s, past the red.
        {"a second and a half, non-ASCII name", QStringLiteral("vidéo été.mov"), redThenGreen(320, 240, 5, 10),
         false, {320, 240}, 320, 240, 1500},
        {"full HD", QStringLiteral("hd.mov"), redThenGreen(1920, 1080, 0, 3), false, {480, 270}, 1920, 1080, 300},
        {"portrait phone video", QStringLiteral("phone.mov"), redThenGreen(1920, 1080, 0, 3), true, {270, 480},
         1080, 1920, 300},
        // The only frame lies before a third of its length.
        {"a single frame", QStringLiteral("single.mov"), redThenGreen(64, 48, 0, 1), false, {64, 48}, 64, 48, 100},
        {"tiny", QStringLiteral("tiny.mkv"), rawFrames(2, 2, 3), false, {2, 2}, 2, 2, 300},
        {"a thin strip", QStringLiteral("strip.mkv"), rawFrames(4000, 2, 3), false, {480, 1}, 4000, 2, 300},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = file(test.file);
        // The tool writes to a plain name and the file is renamed afterwards, so GStreamer's
        // command line never has to carry the non-ASCII name. Renaming also frees "made" for the
        // next case.
        ASSERT_TRUE(makeVideo(test.pipeline, file(QStringLiteral("made"))));
        ASSERT_TRUE(QFile::rename(file(QStringLiteral("made")), path));
        if (test.turned) {
            ASSERT_TRUE(turnQuickTime(path));
        }

        const auto response = posterOf(path);
        ASSERT_EQ(response.kind(), MethodResponse::Kind::success);
        const Value &answer = response.value();
        // Null is also a success, so it must be ruled out before the members are read.
        ASSERT_FALSE(answer.isNull());
        EXPECT_EQ(memberOf(answer, "width"), Value(test.width));
        EXPECT_EQ(memberOf(answer, "height"), Value(test.height));
        EXPECT_EQ(memberOf(answer, "duration_ms"), Value(test.durationMs));
        const auto *jpeg = memberOf(answer, "jpeg").as<QByteArray>();
        ASSERT_NE(jpeg, nullptr);
        const QImage image = QImage::fromData(*jpeg, "JPEG");
        EXPECT_EQ(image.size(), test.jpeg);
        // Only the red and green videos have a known colour at the centre; the raw ones use the
        // test source's default pattern.
        if (test.pipeline.contains(QStringLiteral("pattern=green")) && image.width() > 8) {
            EXPECT_TRUE(near(image.pixelColor(image.width() / 2, image.height() / 2), Qt::green))
                << image.pixelColor(image.width() / 2, image.height() / 2).name().toStdString();
        }
    }
}

// Sizes alone can't tell a clockwise turn from the opposite one, as both give 270x480; the order
// of the colours can.
TEST_F(VideoChannelTest, TurnsThePosterClockwise) {
    // Colour bars, grey on the left and blue on the right: turned clockwise,
    // grey is at the top and blue at the bottom.
    const QString path = file(QStringLiteral("bars.mov"));
    ASSERT_TRUE(makeVideo(QStringLiteral("videotestsrc num-buffers=2 ! video/x-raw,width=640,height=360,framerate=10/1 "
                                         "! jpegenc ! qtmux ! SINK"),
                          path));
    ASSERT_TRUE(turnQuickTime(path));
    const auto response = posterOf(path);
    const auto *jpeg = memberOf(response.value(), "jpeg").as<QByteArray>();
    ASSERT_NE(jpeg, nullptr);
    const QImage image = QImage::fromData(*jpeg, "JPEG");
    ASSERT_EQ(image.size(), QSize(270, 480));
    // The full-height bars fill only the upper part of the test picture, which the turn moves to
    // the right, hence x = 260 of 270. The scale is 0.75, so y = 10 and y = 470 come from about 13
    // and 627 across the original 640, within the grey and the blue bar.
    EXPECT_TRUE(near(image.pixelColor(260, 10), QColor(192, 192, 192)));
    EXPECT_TRUE(near(image.pixelColor(260, 470), QColor(0, 0, 192)));
}

// Covers a video cut in half, plain text, sound without pictures, a video 20000 pixels wide and a
// path where no file exists. The wide one is a valid video, but it gets no poster, unlike the 4000
// pixel strip above.
TEST_F(VideoChannelTest, AnswersNullWhenThereIsNoFrameToShow) {
    const QString nine = file(QStringLiteral("nine.mov"));
    ASSERT_TRUE(makeVideo(redThenGreen(320, 240, 10, 80), nine));
    QFile whole(nine);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile truncated(file(QStringLiteral("truncated.mov")));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // Half of a file that is otherwise known to work, so the cut alone is to blame for the missing
    // poster.
    truncated.write(bytes.left(bytes.size() / 2));
    truncated.close();
    QFile text(file(QStringLiteral("notes.mov")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video at all\n");
    text.close();
    ASSERT_TRUE(makeVideo(QStringLiteral("audiotestsrc num-buffers=20 ! wavenc ! SINK"), file(QStringLiteral("sound.wav"))));
    ASSERT_TRUE(makeVideo(rawFrames(20000, 2, 1), file(QStringLiteral("too-wide.mkv"))));

    for (const auto &name : {QStringLiteral("truncated.mov"), QStringLiteral("notes.mov"),
                             QStringLiteral("sound.wav"), QStringLiteral("too-wide.mkv"),
                             QStringLiteral("missing.mov")}) {
        const auto response = posterOf(file(name));
        // These are answers, not errors: the call was well formed and there is just nothing to
        // show.
        ASSERT_EQ(response.kind(), MethodResponse::Kind::success) << name.toStdString();
        EXPECT_TRUE(response.value().isNull()) << name.toStdString();
    }
}

// Starts three requests without waiting in between, the largest first and a failing one in the
// middle. Each must get its own answer, in whatever order they finish.
TEST_F(VideoChannelTest, AnswersRequestsAtOnceIndependently) {
    ASSERT_TRUE(makeVideo(redThenGreen(320, 240, 0, 5), file(QStringLiteral("small.mov"))));
    ASSERT_TRUE(makeVideo(redThenGreen(1920, 1080, 0, 5), file(QStringLiteral("large.mov"))));
    MethodChannel app(messenger, Side::app, videoChannel);
    // Used directly because callChannel returns a single response, which would put the requests
    // one after another.
    std::map<QString, MethodResponse> answers;
    for (const auto &name : {QStringLiteral("large.mov"), QStringLiteral("missing.mov"), QStringLiteral("small.mov")})
        app.invoke(QStringLiteral("poster"), ValueMap{{QStringLiteral("path"), file(name)}},
                   [&answers, name](MethodResponse response) { answers.emplace(name, std::move(response)); });
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(memberOf(answers.at(QStringLiteral("large.mov")).value(), "width"), Value(qint32(1920)));
    EXPECT_TRUE(answers.at(QStringLiteral("missing.mov")).value().isNull());
    EXPECT_EQ(memberOf(answers.at(QStringLiteral("small.mov")).value(), "width"), Value(qint32(320)));
}

// An empty path is refused like a missing one, whereas a path to a missing file is answered with
// null. The whole error is compared, including its null last part.
TEST_F(VideoChannelTest, RefusesCallsWithoutAPath) {
    const std::vector<std::pair<const char *, Value>> calls{
        {"no arguments", Value()},
        {"an empty path", Value(ValueMap{{QStringLiteral("path"), Value("")}})},
        {"a number as path", Value(ValueMap{{QStringLiteral("path"), qint32(3)}})},
        {"a list", Value(ValueList{Value("/tmp/a.mov")})},
        {"another key", Value(ValueMap{{QStringLiteral("file"), Value("/tmp/a.mov")}})},
    };
    for (const auto &[name, arguments] : calls) {
        const auto response = poster(arguments);
        ASSERT_EQ(response.kind(), MethodResponse::Kind::error) << name;
        EXPECT_EQ(response.error(), (MethodError{QStringLiteral("bad_args"), QStringLiteral("path"), Value()}))
            << name;
    }
    // The path is fine here, so only the method name can be the cause.
    EXPECT_EQ(callChannel(messenger, videoChannel, QStringLiteral("thumbnail"),
                          ValueMap{{QStringLiteral("path"), Value("/tmp/a.mov")}})
                  .kind(),
              MethodResponse::Kind::notImplemented);
}

// A frame fits when its rows hold width * 4 bytes and the last one ends within the buffer; the
// last row needs no padding. For 3x2 with stride 16 and offset 4 that is 4 + 16 + 12 = 32 bytes.
TEST(PosterFrame, SizesAreCheckedWithoutOverflow) {
    // Used as the buffer size where another value must be the reason for refusal, so that lack of
    // room can't be.
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    constexpr qint64 side = runner::maxPosterFrameSide;
    struct Case {
        const char *name;
        qint64 width, height, stride, offset, size;
        bool fits;
    };
    // In 32 bits, 0x40000001 * 4 would wrap to 4 and seem to match the stride of 4. Half the
    // 64-bit maximum as stride would overflow once multiplied by the rows. The last case must fit,
    // so large but valid numbers aren't refused.
    const std::vector<Case> cases{
        {"packed rows", 320, 240, 1280, 0, 320 * 240 * 4, true},
        {"one byte short", 320, 240, 1280, 0, 320 * 240 * 4 - 1, false},
        {"padded rows, last one unpadded", 3, 2, 16, 4, 4 + 16 + 12, true},
        {"rows narrower than the width", 320, 240, 1279, 0, big, false},
        {"negative stride", 320, 240, -1280, 0, big, false},
        {"offset past the end", 1, 1, 4, 10, 8, false},
        {"negative offset", 1, 1, 4, -4, 8, false},
        {"zero width", 0, 240, 0, 0, big, false},
        {"the largest side", side, 1, side * 4, 0, side * 4, true},
        {"wider than the limit", side + 1, 1, (side + 1) * 4, 0, big, false},
        {"taller than the limit", 1, side + 1, 4, 0, big, false},
        // Products that wrap 32 bits, and a stride whose product would wrap 64.
        {"4 GiB-wrapping width", 0x40000001, 1, 4, 0, 16, false},
        {"huge stride", 16, side, big / 2, 0, big, false},
        {"whole 64-bit range", side, side, side * 4, 0, big, true},
    };
    for (const auto &test : cases)
        EXPECT_EQ(runner::frameFitsBuffer(test.width, test.height, test.stride, test.offset, test.size), test.fits)
            << test.name;
}

} // namespace
