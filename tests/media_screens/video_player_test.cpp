/*
 * Checks video playback from the plain rules for time texts and the end of a video up to a real
 * player in Bob's window. Alice sends a video, Bob opens it from the chat bubble, and the tests
 * follow the page through playing, failing, retrying and closing. Two kinds of time are involved:
 * playback runs in real time and is waited for, while the hiding of the controls follows `clock`,
 * which the tests advance by hand. Each page holds a source for its video, and closing the page
 * has to give that source up.
 */
#include "media_fixture.h"

#include "platform/video_sources.h"
#include "qt_video_player.h"
#include "screens/media/video_player_page.h"
#include "video_clips.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSlider>

using namespace std::chrono_literals;

namespace {

// About 40 MiB: 370 uncompressed pictures, 14.8 s.
QByteArray fortyMebibyteVideo() { return testSourceVideo(370, true); }

// Asks for the first 100 bytes only, so a video that is still published is not fetched whole.
// Without an HTTP answer, for instance when the connection is refused, the result is 0; a 404
// therefore also shows that the server is still running.
int httpStatus(const QString &address) {
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Range", "bytes=0-99");
    QNetworkReply *reply = network.get(request);
    waitUntil([reply] { return reply->isFinished(); });
    // Read before the reply is given up for deletion. A missing attribute converts to 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

class VideoClients : public MediaClients {
protected:
    // The base fixture is set up first and taken down last, so the Qt players are installed only
    // while it is in place.
    void SetUp() override {
        MediaClients::SetUp();
        installVideoPlayers(std::make_shared<QtVideoPlayers>());
    }
    void TearDown() override {
        installVideoPlayers(nullptr);
        MediaClients::TearDown();
    }

    // Alice's video as Bob holds it.
    Message sendVideo(ChatClient &alice, ChatClient &bob, qint64 id, const QString &name, const QByteArray &bytes) {
        // A file of 40 MiB has to pass through the upload, hence the long limit.
        QList<OutgoingFile> files{OutgoingFile::inMemory(name, bytes)};
        runTask(alice.state->sendFiles(id, files), 240s);
        // The id tells whether the video was found. After a timeout the message goes back without
        // one, and the callers assert on it. The search goes by file name, so a name should be
        // used once per conversation; with several matches the last one wins.
        Message received;
        EXPECT_TRUE(waitUntil([&] {
            for (const Message &message : bob.state->messages(id))
                if (!message.attachments.isEmpty() && message.attachments.first().name == name)
                    received = message;
            return received.id > 0;
        }, 60s));
        return received;
    }

    // Null while no player page is shown, which lets the tests wait for it.
    static VideoPlayerPage *page(const ChatClient &client) {
        return client.find<VideoPlayerPage>(QStringLiteral("video-player"));
    }
};

} // namespace

TEST(VideoRules, TimeTextAndTheEndOfAVideo) {
    // Fractions of a second are cut and not rounded: 999 ms is still 0:00 and 3599999 ms is 59:59.
    // From one hour on the minutes get two digits, so 3723000 ms, or 3600 + 120 + 3 seconds, reads
    // 1:02:03. Negative times count as zero.
    const struct {
        qint64 ms;
        const char *text;
    } times[] = {{0, "0:00"}, {-20, "0:00"}, {999, "0:00"}, {307000, "5:07"}, {3599999, "59:59"},
                 {3723000, "1:02:03"}, {36000000, "10:00:00"}};
    for (const auto &time : times)
        EXPECT_EQ(videoTimeText(time.ms), QString::fromLatin1(time.text)) << time.ms;

    using S = VideoPlayer::Status;
    const auto status = [](qint64 duration, qint64 position, bool playing, bool completed) {
        S s;
        s.duration = std::chrono::milliseconds(duration);
        s.position = std::chrono::milliseconds(position);
        s.playing = playing;
        s.completed = completed;
        return s;
    };
    // The limit is inclusive: with 10000 ms, the end begins at 10000 - 500 = 9500, and 9499 is
    // outside. A video that is still playing there is not at its end, and neither is one of
    // unknown length, although its position equals its duration of 0.
    const struct {
        const char *what;
        S status;
        bool atEnd;
    } ends[] = {
        {"completed", status(10000, 10000, false, true), true},
        {"paused in the last half second", status(10000, 9500, false, false), true},
        {"paused before the last half second", status(10000, 9499, false, false), false},
        {"playing in the last half second", status(10000, 9900, true, false), false},
        {"no duration", status(0, 0, false, false), false},
    };
    for (const auto &end : ends)
        EXPECT_EQ(videoAtEnd(end.status), end.atEnd) << end.what;
}

TEST_F(VideoClients, AFortyMebibyteVideoPlaysFromTheLoopbackMediaServerSeeksAndPauses) {
    const QByteArray video = fortyMebibyteVideo();
    // A picture takes 320 x 240 x 1.5 = 115200 bytes, so 370 make 42624000, just above the
    // 41943040 asked for here. An empty result from a failed pipeline is caught as well.
    ASSERT_GT(video.size(), 40 * 1024 * 1024) << "GStreamer cannot make the video";
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Message sent = sendVideo(alice, bob, id, QStringLiteral("regatta.mkv"), video);
    ASSERT_GT(sent.id, 0);
    ASSERT_NE(openChat(bob, id), nullptr);

    // The tile in the bubble opens the player, which streams the video that is not cached yet.
    ASSERT_TRUE(activate(bob, sent, QStringLiteral("video")));
    ASSERT_TRUE(waitUntil([&] { return page(bob) != nullptr; }));
    VideoPlayerPage *player = page(bob);
    // The page exists before its player does, so the pointer is tested before the status is read.
    ASSERT_TRUE(waitUntil([&] { return player->player() && player->player()->status().playing; }, 60s))
        << "failed: " << player->failed();
    EXPECT_TRUE(player->source().startsWith(QLatin1String("http://127.0.0.1:"))) << player->source().toStdString();
    EXPECT_EQ(bob.find<ElidedLabel>(QStringLiteral("media-title"))->text(), bob.state->memberName(id, alice.userId));
    EXPECT_TRUE(waitUntil([&] { return player->player()->status().size == QSize(320, 240); }));
    // A stream tells its length once it plays.
    ASSERT_TRUE(waitUntil([&] { return !player->player() || player->player()->status().duration > 0ms; }));
    // The wait above also ends when the player is gone, since a failure removes it; this tells the
    // two outcomes apart.
    ASSERT_NE(player->player(), nullptr) << "the video failed while playing";
    // 370 pictures at 25 a second last 14.8 s. The label cuts the fraction and shows 0:14.
    EXPECT_NEAR(double(player->player()->status().duration.count()), 14800, 200);
    EXPECT_EQ(bob.find<QLabel>(QStringLiteral("video-duration"))->text(), QStringLiteral("0:14"));

    // The seek bar's page step moves 10 s on; the time on its left follows.
    auto *slider = bob.find<QSlider>(QStringLiteral("video-seek"));
    ASSERT_NE(slider, nullptr);
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_TRUE(waitUntil([&] { return player->player()->status().position >= 10000ms; }, 30s))
        << player->player()->status().position.count();
    // Playback goes on during the wait, so any time from 0:10 to 0:19 is accepted.
    EXPECT_TRUE(waitUntil([&] {
        return bob.find<QLabel>(QStringLiteral("video-position"))->text().startsWith(QStringLiteral("0:1"));
    }));

    // Without a touch the controls and the frame's bars go after 3 s of playback, not before.
    clock.advance(2900ms);
    // The two steps add up to exactly 3 s, which pins the limit from both sides. The real time
    // spent playing so far does not count towards it.
    EXPECT_TRUE(player->controlsShown());
    clock.advance(100ms);
    EXPECT_FALSE(player->controlsShown());
    EXPECT_FALSE(frame(bob)->chromeVisible());
    // They fade out, then take no input.
    EXPECT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("video-seek")) == nullptr; }));
    // A tap on the picture brings them back for another 3 s.
    QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center() + QPoint(0, 60));
    EXPECT_TRUE(player->controlsShown());
    clock.advance(3s);
    EXPECT_FALSE(player->controlsShown());
    // Space pauses and brings them back.
    QTest::keyClick(frame(bob), Qt::Key_Space);
    // Pausing passes through the real player, so its status is waited for; the controls are
    // checked at once after that.
    EXPECT_TRUE(waitUntil([&] { return !player->player()->status().playing; }));
    EXPECT_TRUE(player->controlsShown());
    EXPECT_TRUE(frame(bob)->chromeVisible());
    EXPECT_EQ(bob.find<QToolButton>(QStringLiteral("video-play"))->accessibleName(), QStringLiteral("Play"));

    // Closed, the page gives its address back to the loopback server.
    const QString address = player->source();
    // The address was copied before this key, because the page that knows it is about to be
    // deleted.
    QTest::keyClick(frame(bob), Qt::Key_Escape);
    // The closed layer goes by a deferred deletion, which a nested loop runs only when asked.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // findChildren also returns hidden widgets, so an empty list means that the page is
        // destroyed and not merely out of sight.
        return bob.window->findChildren<VideoPlayerPage *>().isEmpty();
    }));
    EXPECT_EQ(httpStatus(address), 404) << "the address was still published";
}

TEST_F(VideoClients, AVideoThatCannotBePlayedShowsTheErrorAndRetries) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    // The name makes it a video in the chat, but the content is 300000 times the same letter,
    // which no decoder can play. The failure thus comes from the player and not from the sending.
    const Message sent = sendVideo(alice, bob, id, QStringLiteral("broken.webm"), QByteArray(300000, 'x'));
    ASSERT_GT(sent.id, 0);
    ASSERT_NE(openChat(bob, id), nullptr);

    ASSERT_TRUE(activate(bob, sent, QStringLiteral("video")));
    ASSERT_TRUE(waitUntil([&] { return page(bob) != nullptr; }));
    VideoPlayerPage *player = page(bob);
    ASSERT_TRUE(waitUntil([&] { return player->failed(); }, 60s));
    // A failed page has no player, so code that reads the status has to test the pointer first.
    EXPECT_EQ(player->player(), nullptr);
    EXPECT_TRUE(player->source().isEmpty()) << "the source is let go at once";
    EXPECT_TRUE(frame(bob)->chromeVisible());
    auto *retry = bob.find<QAbstractButton>(QStringLiteral("video-retry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    // The retry clears the failure within the click. Without that, the next wait would be
    // satisfied by the old failure and would prove nothing about a second attempt.
    EXPECT_FALSE(player->failed());
    EXPECT_TRUE(waitUntil([&] { return player->failed(); }, 60s));
    QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("media-back")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return frame(bob) == nullptr; }));
}

TEST_F(VideoClients, ACachedVideoPlaysToItsEndStartsOverAndItsSourceGoesWithThePage) {
    // 50 pictures at 25 a second make 2 s, short enough to be played to the end in real time.
    const QByteArray clip = testSourceVideo(50, false);
    ASSERT_FALSE(clip.isEmpty());
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Message sent = sendVideo(alice, bob, id, QStringLiteral("start.webm"), clip);
    ASSERT_GT(sent.id, 0);
    const AttachmentRef attachment = sent.attachments.first();
    // A first opening fills the cache behind the streamed address.
    releaseVideoSource(runTask(bob.state->openVideoSource(attachment)));
    // The cache fills in the background after the source has been released. Opening the page
    // earlier could stream the video again instead of playing the local copy.
    ASSERT_TRUE(waitUntil([&] { return bob.state->hasLocalCopy(attachment); }));
    ASSERT_NE(openChat(bob, id), nullptr);

    ASSERT_TRUE(activate(bob, sent, QStringLiteral("video")));
    ASSERT_TRUE(waitUntil([&] { return page(bob) != nullptr; }));
    VideoPlayerPage *player = page(bob);
    ASSERT_TRUE(waitUntil([&] { return player->player() && player->player()->status().playing; }, 30s))
        << "failed: " << player->failed();
    // Copied now, because the page is destroyed before the source is checked.
    const QString source = player->source();
    // Played to its end, the controls come back; a play starts over.
    ASSERT_TRUE(waitUntil([&] { return !player->player() || player->player()->status().completed; }, 30s));
    ASSERT_NE(player->player(), nullptr) << "the video failed while playing";
    EXPECT_TRUE(player->controlsShown());
    QTest::keyClick(frame(bob), Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return player->player()->status().playing; }));
    // In a clip of 2 s, a position below 1 s shows that playback began again and did not go on
    // from the end.
    EXPECT_LT(player->player()->status().position, 1000ms);

    frame(bob)->leave();
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return bob.window->findChildren<VideoPlayerPage *>().isEmpty();
    }));
    // The source may be a loopback address or a file, and either has to be gone: the address must
    // answer 404, the file must no longer exist.
    if (source.startsWith(QLatin1String("http")))
        EXPECT_EQ(httpStatus(source), 404) << "the address was still published";
    else
        EXPECT_FALSE(QFile::exists(source)) << "the decrypted copy stayed behind";
}
