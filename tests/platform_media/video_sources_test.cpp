/*
 * Checks how decrypted videos reach a player, either as private files on disk or through the
 * loopback server, and how poster pictures are obtained from the runner. Each test runs with its
 * own runtime folder, so paths, permissions and leftovers can be checked exactly. The playback
 * tests make a short clip with GStreamer, install the Qt players, open a source through
 * videoController, and uninstall the players at the end because that registration is shared by the
 * process. The poster tests put a fake runner behind a Messenger and use a fake clock, so that the
 * time limit passes without real waiting.
 */
#include "platform/loopback_media_server.h"
#include "platform/private_files.h"
#include "platform/video_posters.h"
#include "platform/video_sources.h"

#include "engine/messenger.h"

#include "fake_clock.h"
#include "memory_plain_source.h"
#include "private_runtime.h"
#include "qt_video_player.h"
#include "run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

namespace {

using velmora::engine::MethodCall;
using velmora::engine::Messenger;
using velmora::engine::Reply;
using velmora::engine::Side;
using velmora::engine::Value;
using velmora::engine::ValueMap;

// Owns its chunks by value, since the caller's temporary list does not last until the stream is
// read. With `failAtEnd` the error follows the last chunk, when some data may already be written.
ByteStream chunksOf(QList<QByteArray> chunks, bool failAtEnd = false) {
    for (QByteArray &chunk : chunks)
        co_yield chunk;
    if (failAtEnd)
        throw std::runtime_error("decryption failed");
}

// Uses lstat, so for a symbolic link it reports the mode of the link itself and not of its target.
int modeOf(const QString &path) {
    // Zeroed, so a path that cannot be examined gives mode 0 instead of an undefined value.
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    // Keeps the nine permission bits and drops the file type: a folder with mode 040700 gives
    // 0700.
    return status.st_mode & 0777;
}

QStringList entriesOf(const QString &folder) {
    // Hidden and System make dot files and broken links show up too, so an empty list really means
    // an empty folder.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

using VideoSourcesTest = PrivateRuntimeTest;

TEST_F(VideoSourcesTest, WritesDecryptedVideosUnderUnguessableNamesInAPrivateFolder) {
    struct Case {
        const char *mime;
        const char *extension;
    };
    // The video/mp2t row shows that a type without an extension of its own here is stored as mp4.
    const Case cases[] = {{"video/webm", "webm"},
                          {"video/quicktime", "mov"},
                          {"video/x-matroska", "mkv"},
                          {"video/mp2t", "mp4"},
                          {"video/mp4", "mp4"}};
    QStringList paths;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mime);
        // The empty chunk in the middle must neither end the file nor change it.
        const QString path = runTask(createVideoSource(chunksOf({"abc", "", "defg"}), QString::fromLatin1(c.mime), 42));
        // The name is the given number 42, a dash, 32 lower-case hex digits and the extension for
        // the type.
        const QRegularExpression name(QStringLiteral("^42-[0-9a-f]{32}\\.%1$").arg(QLatin1String(c.extension)));
        EXPECT_TRUE(name.match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), videoFolder());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "abcdefg");
        paths.append(path);
    }
    // removeDuplicates returns how many entries it removed, so 0 means that the five names differ
    // although they share the number 42.
    EXPECT_EQ(paths.removeDuplicates(), 0);
    EXPECT_TRUE(videoFolder().startsWith(runtimePath()));
    EXPECT_EQ(modeOf(videoFolder()), 0700);
    EXPECT_EQ(modeOf(PrivateFiles::folder()), 0700);

    // Releasing a file deletes it; a file already gone is fine.
    releaseVideoSource(paths.first());
    EXPECT_FALSE(QFile::exists(paths.first()));
    EXPECT_NO_THROW(releaseVideoSource(paths.first()));
}

TEST_F(VideoSourcesTest, AFailedWriteLeavesNoFileAndRaisesItsError) {
    EXPECT_THROW(runTask(createVideoSource(chunksOf({"abc"}, true), QStringLiteral("video/mp4"), 7)), std::runtime_error);
    EXPECT_TRUE(entriesOf(videoFolder()).isEmpty());
}

TEST_F(VideoSourcesTest, CleaningRemovesLinksWithoutFollowingThem) {
    QTemporaryDir outside;
    QFile kept(QDir(outside.path()).filePath(QStringLiteral("keep.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("mine");
    kept.close();

    runTask(createVideoSource(chunksOf({"x"}), QStringLiteral("video/mp4"), 1));
    // The link leads to a folder that holds a file; a cleaning that descended into it would delete
    // keep.txt.
    ASSERT_TRUE(QFile::link(outside.path(), QDir(videoFolder()).filePath(QStringLiteral("link"))));
    cleanVideoSources();
    EXPECT_FALSE(QFileInfo::exists(videoFolder()));
    EXPECT_TRUE(kept.exists());

    // A link planted in place of the folder is never written through, and cleaning removes the link only.
    ASSERT_TRUE(QFile::link(outside.path(), videoFolder()));
    // The first cleaning removed the folder, so the link could take its name. Writing must now
    // fail instead of putting a video into the folder behind the link.
    EXPECT_THROW(runTask(createVideoSource(chunksOf({"x"}), QStringLiteral("video/mp4"), 2)), std::runtime_error);
    cleanVideoSources();
    EXPECT_FALSE(QFileInfo(videoFolder()).isSymLink());
    EXPECT_EQ(entriesOf(outside.path()), QStringList{QStringLiteral("keep.txt")});
    // Nothing is left to remove by now, and cleaning again is still no error.
    EXPECT_NO_THROW(cleanVideoSources());
}

// A one-second 160x120 WebM video made by GStreamer; empty when it cannot be made.
QByteArray generatedVideo(const QString &folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("clip.webm"));
    QProcess launch;
    // 25 pictures at 25 per second make the clip one second long, which the duration checks and
    // the seek positions below rely on.
    launch.start(QStringLiteral("gst-launch-1.0"),
                 {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=25"), QStringLiteral("!"),
                  QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"), QStringLiteral("!"),
                  QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"), QStringLiteral("!"),
                  QStringLiteral("filesink"), QStringLiteral("location=") + path});
    // waitForFinished also returns false when the program cannot be started, so a missing tool
    // ends in the empty result as well.
    if (!launch.waitForFinished(30000) || launch.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the video player showed of a source played to its end.
struct Played {
    QSize size;
    std::chrono::milliseconds duration{0};
    int pictures = 0;
    bool completed = false;
};

// Opens the source, plays it until it completes or 20 seconds pass, and collects what was shown. A
// timeout is not an error here: it leaves `completed` false for the caller to check. Players must
// be installed first, since videoController throws without them.
Played playToEnd(const QString &source) {
    std::unique_ptr<VideoPlayer> player = videoController(source);
    Played played;
    QImage last;
    player->onChanged = [&] {
        // The callback also runs for changes that bring no new picture; comparing cache keys
        // counts a picture once while it stays the current frame.
        if (player->frame().cacheKey() != last.cacheKey() && !player->frame().isNull()) {
            last = player->frame();
            ++played.pictures;
        }
    };
    runTask(player->initialize());
    runTask(player->play());
    waitUntil([&] { return player->status().completed; }, std::chrono::seconds(20));
    // A stream tells its length once it plays.
    played.duration = player->status().duration;
    played.size = player->status().size;
    played.completed = player->status().completed;
    // The status is copied before this point, and the callback refers to local variables, so the
    // player is shut down before they go out of scope.
    player->dispose();
    return played;
}

TEST_F(VideoSourcesTest, AGeneratedClipPlaysToItsEndFromTheLoopbackServerAndFromADecryptedFile) {
    installVideoPlayers(std::make_shared<QtVideoPlayers>());
    const QByteArray video = generatedVideo(runtimePath());
    ASSERT_FALSE(video.isEmpty()) << "GStreamer cannot make a WebM video: gstreamer1.0-plugins-good is missing";
    const QString address = runTask(
        publishPlainSource(std::make_shared<MemoryPlainSource>(video, QStringLiteral("video/webm")), QStringLiteral("webm")));
    const QString path = runTask(createVideoSource(chunksOf({video}), QStringLiteral("video/webm"), 5));
    // Both ways of serving the same bytes must give the same playback.
    for (const QString &source : {address, path}) {
        const Played played = playToEnd(source);
        EXPECT_TRUE(played.completed) << source.toStdString();
        EXPECT_EQ(played.size, QSize(160, 120)) << source.toStdString();
        // Allows 100 ms either way, so 900 to 1100 ms passes for the one-second clip.
        EXPECT_NEAR(double(played.duration.count()), 1000, 100) << source.toStdString();
        // The clip has 25 pictures; asking for only 10 leaves room for dropped frames on a slow
        // machine.
        EXPECT_GE(played.pictures, 10) << source.toStdString();
        // Called for the loopback address as well as for the file path.
        releaseVideoSource(source);
    }
    installVideoPlayers(nullptr);
}

// The longest time the event loop went without a turn while it was watched: a
// short timer on the loop notes each turn.
class LoopStall {
public:
    LoopStall() {
        _timer.callOnTimeout([this] {
            // restart returns the time since the previous turn and begins the next measurement.
            // The timer's own 10 ms are included, so an idle loop reads about 10 ms and not 0.
            _longest = std::max(_longest, std::chrono::milliseconds(_sinceLast.restart()));
        });
        // Started before the timer, so that the first turn has a valid point to measure from.
        _sinceLast.start();
        _timer.start(10);
    }
    // A stall counts only once the timer has fired after it; one that is still going on is not
    // included.
    std::chrono::milliseconds longest() const { return _longest; }

private:
    QTimer _timer;
    QElapsedTimer _sinceLast;
    std::chrono::milliseconds _longest{0};
};

TEST_F(VideoSourcesTest, OpeningSeekingAndStoppingAServedVideoNeverHoldsTheEventLoop) {
    installVideoPlayers(std::make_shared<QtVideoPlayers>());
    const QByteArray video = generatedVideo(runtimePath());
    ASSERT_FALSE(video.isEmpty()) << "GStreamer cannot make a WebM video: gstreamer1.0-plugins-good is missing";
    const QString address = runTask(
        publishPlainSource(std::make_shared<MemoryPlainSource>(video, QStringLiteral("video/webm")), QStringLiteral("webm")));
    // Created after the clip is made, because waiting for that process blocks the loop and would
    // be counted as a stall.
    const LoopStall stall;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<VideoPlayer> player = videoController(address);
        ASSERT_NO_THROW(runTask(player->initialize()));
        runTask(player->play());
        // The position runs from 0 to 700 ms and wraps after eight rounds: round 9 seeks to 100 ms
        // here and to 450 ms below. The highest position is 700 ms, inside the one-second clip.
        runTask(player->seek(std::chrono::milliseconds(100 * (round % 8))));
        runTask(player->pause());
        runTask(player->seek(std::chrono::milliseconds(50 * round)));
        runTask(player->play());
        // Disposed right after play, without waiting for a picture, so stopping is tried while the
        // stream is still busy.
        player->dispose();
    }
    // Played to its end, then started over.
    std::unique_ptr<VideoPlayer> player = videoController(address);
    runTask(player->initialize());
    runTask(player->play());
    EXPECT_TRUE(waitUntil([&] { return player->status().completed; }, std::chrono::seconds(20)));
    // After completion, play must begin again without an explicit seek.
    runTask(player->play());
    EXPECT_TRUE(waitUntil([&] { return player->status().playing; }));
    player->dispose();
    // GStreamer waits seconds for data before it gives up; a turn of the loop never takes one.
    EXPECT_LT(stall.longest(), std::chrono::seconds(1)) << stall.longest().count() << " ms";
    withdrawPlainSource(address);
    installVideoPlayers(nullptr);
}

TEST_F(VideoSourcesTest, DisposingAPlayerWhileItOpensEndsTheOpeningAtOnce) {
    installVideoPlayers(std::make_shared<QtVideoPlayers>());
    const QByteArray video = generatedVideo(runtimePath());
    ASSERT_FALSE(video.isEmpty()) << "GStreamer cannot make a WebM video: gstreamer1.0-plugins-good is missing";
    const QString address = runTask(
        publishPlainSource(std::make_shared<MemoryPlainSource>(video, QStringLiteral("video/webm")), QStringLiteral("webm")));
    std::unique_ptr<VideoPlayer> player = videoController(address);
    // A QCoro task starts running when it is called, so the opening is already under way when
    // dispose comes on the next line.
    QCoro::Task<> opening = player->initialize();
    player->dispose();
    // The message is compared too, to tell the disposal from any other runtime_error an opening
    // can raise.
    try {
        runTask(std::move(opening));
        ADD_FAILURE() << "a disposed player opened";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "the video player was disposed");
    }
    withdrawPlainSource(address);
    installVideoPlayers(nullptr);
}

TEST_F(VideoSourcesTest, AnUnreadableVideoFailsToOpenAndNoPlayerMeansNoController) {
    // No players are installed yet, so the controller itself throws and the path plays no part.
    EXPECT_THROW(videoController(QStringLiteral("/nonexistent.webm")), std::runtime_error);
    installVideoPlayers(std::make_shared<QtVideoPlayers>());
    const QString path = runTask(createVideoSource(chunksOf({"not a video at all"}), QStringLiteral("video/webm"), 6));
    // Making the controller succeeds even for unusable data; the error appears only in initialize.
    std::unique_ptr<VideoPlayer> player = videoController(path);
    EXPECT_THROW(runTask(player->initialize()), std::runtime_error);
    releaseVideoSource(path);
    installVideoPlayers(nullptr);
}

// The runner's side of the poster channel, answering with what the test sets.
class PosterTest : public PrivateRuntimeTest {
protected:
    void SetUp() override {
        // Sets the private runtime folder first, so the work files of the posters land there.
        PrivateRuntimeTest::SetUp();
        _messenger.setHandler(Side::host, VideoPosters::channel, [this](const MethodCall &call, Reply reply) {
            const Value *path = call.arguments.member(QStringLiteral("path"));
            // Recorded before the checks below, so a refused request counts too; a missing or
            // non-text path is stored as an empty string.
            requested.append(path && path->as<QString>() ? *path->as<QString>() : QString());
            if (requested.last().isEmpty() || !QFile::exists(requested.last()))
                reply.error(QStringLiteral("bad_args"), QStringLiteral("path"));
            else if (holdReplies)
                held.push_back(std::move(reply));
            else
                reply.success(answer);
        });
    }

    Messenger _messenger;
    FakeClock _clock;
    // Declared after the messenger and the clock it uses, so it is built after them and destroyed
    // before them.
    VideoPosters _posters{&_messenger, _clock};
    Value answer;
    QStringList requested;
    // While true, replies for existing files are kept in `held` for the test to answer later.
    bool holdReplies = false;
    std::vector<Reply> held;
};

TEST_F(PosterTest, ReadsTheRunnersAnswer) {
    struct Case {
        const char *name;
        Value answer;
        std::optional<VideoPosterData> expected;
    };
    // Missing numbers read as 0, as the width and duration in the second row do, but a poster
    // without picture bytes is no poster at all.
    const Case cases[] = {
        {"whole", Value(ValueMap{{"jpeg", QByteArray("JPEG")}, {"width", qint32(640)}, {"height", qint32(360)},
                                 {"duration_ms", qint64(1500)}}),
         VideoPosterData{"JPEG", 640, 360, 1500}},
        {"no width", Value(ValueMap{{"jpeg", QByteArray("J")}, {"height", qint32(2)}}), VideoPosterData{"J", 0, 2, 0}},
        {"empty jpeg", Value(ValueMap{{"jpeg", QByteArray()}, {"width", qint32(1)}}), std::nullopt},
        {"null", Value(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        const auto poster = runTask(_posters.videoPosterFromBytes(QByteArray("video"), QStringLiteral("video/quicktime")));
        // Stops the test on a mismatch, so that `expected` is not dereferenced below while empty.
        ASSERT_EQ(poster.has_value(), c.expected.has_value());
        if (poster) {
            EXPECT_EQ(poster->jpeg, c.expected->jpeg);
            EXPECT_EQ(poster->width, c.expected->width);
            EXPECT_EQ(poster->height, c.expected->height);
            EXPECT_EQ(poster->durationMs, c.expected->durationMs);
        }
        // The work file was private, unguessable, of the video's type, and is gone.
        const QString workFile = requested.last();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("/quorin-poster-[0-9a-f]{32}\\.mov$")).match(workFile).hasMatch());
        EXPECT_TRUE(workFile.startsWith(PrivateFiles::folder()));
        EXPECT_FALSE(QFile::exists(workFile));
    }
}

TEST_F(PosterTest, ALoopbackAddressOrAFailingRunnerGiveNoPoster) {
    EXPECT_FALSE(runTask(_posters.videoPosterFromSource(QStringLiteral("http://127.0.0.1:1/m/x/video.mp4"))));
    // A loopback address is turned down before the runner is asked.
    EXPECT_TRUE(requested.isEmpty());
    EXPECT_FALSE(runTask(_posters.videoPosterFromSource(QStringLiteral("/nonexistent/video.mp4"))));
    // A plain path does go to the runner, whose error reply is turned into an empty result.
    EXPECT_EQ(requested.size(), 1);
}

TEST_F(PosterTest, GivesUpAfterFifteenSecondsAndDeletesTheWorkFileWhenTheRunnerAnswers) {
    holdReplies = true;
    // Two levels are needed: the outer one stays empty while the call is still waiting, and the
    // inner one is empty when it ended without a poster.
    std::optional<std::optional<VideoPosterData>> result;
    // The closure outlives its coroutine.
    const auto wait = [&]() -> QCoro::Task<> {
        result = co_await _posters.videoPosterFromBytes(QByteArray("video"), QStringLiteral("video/webm"));
    };
    auto waiting = wait();
    // The clock may move only once the request has arrived and its reply is held; otherwise the
    // test would not cover a runner that is slow to answer.
    ASSERT_TRUE(waitUntil([&] { return held.size() == 1; }));
    // One millisecond short of the limit the call must still be waiting; the next step reaches the
    // limit exactly.
    _clock.advance(std::chrono::milliseconds(VideoPosters::limitMs - 1));
    EXPECT_FALSE(result);
    _clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    const QString workFile = requested.last();
    EXPECT_TRUE(QFile::exists(workFile)); // the runner may still be reading it

    // The late answer no longer serves as a result, but it shows that the runner has finished with
    // the work file, which can then be deleted.
    held.front().success(Value(ValueMap{{"jpeg", QByteArray("late")}}));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(workFile); }));
}

} // namespace
