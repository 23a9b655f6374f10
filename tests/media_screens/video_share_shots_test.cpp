/*
 * Drives two signed-in clients through the media screens and saves a picture of each one while
 * checking its layout. Alice sends a video once; Bob's window is then rebuilt for every mix of
 * language, theme and width, and each pass walks the same path: chat with the tile, paused player,
 * crop page, share screen. Every screen has to be closed before the next one opens, because they
 * all share Bob's window. The waits between steps matter, since a picture taken early would show a
 * half-built screen.
 */
#include "build_paths.h"
#include "media_fixture.h"
#include "layout_check.h"

#include "platform/push_services.h"
#include "platform/video_sources.h"
#include "qt_video_player.h"
#include "screens/media/photo_cropper.h"
#include "screens/media/video_player_page.h"
#include "screens/share/share_screen.h"
#include "video_clips.h"

#include <QDir>
#include <QGraphicsEffect>

using namespace std::chrono_literals;

namespace {

const QString videoShotFolder = screenshotFolder(QStringLiteral("media"));

} // namespace

// The video tile in its bubble, the video player (paused, with its controls), the crop page and the share
// screen, in the four languages, light and dark, narrow and wide, under the build folder's "screenshots/media/".
TEST_F(MediaClients, ScreenshotsOfTheVideoPlayerTheCropPageAndTheShareScreen) {
    // The Qt players are installed before any client opens a video and are taken out again in the
    // last line, so they serve this test's playback alone.
    installVideoPlayers(std::make_shared<QtVideoPlayers>());
    const QByteArray clip = testSourceVideo(50, false);
    // Without a clip there is nothing to send or play, so the test stops here instead of timing
    // out later.
    ASSERT_FALSE(clip.isEmpty());
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("regatta.webm"), clip)};
    runTask(alice.state->sendFiles(id, files, QStringLiteral("The start line")), 60s);
    Message video;
    // Bob's own copy is needed, since his window opens it. The default message keeps an id that is
    // not positive, so a positive id shows that the file has arrived.
    ASSERT_TRUE(waitUntil([&] {
        for (const Message &message : bob.state->messages(id))
            if (!message.attachments.isEmpty() && message.attachments.first().name == QStringLiteral("regatta.webm"))
                video = message;
        return video.id > 0;
    }));
    const QByteArray picture = png({900, 600}, QColor(0x2e, 0x7d, 0x32));

    QDir().mkpath(videoShotFolder);
    // Four languages, two themes and two widths make 16 passes. Each saves four pictures, so a
    // full run writes 64 files.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(bob.state->setLocale(language));
        for (const bool dark : {false, true}) {
            bob.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                // The suffix keeps the passes from overwriting each other: German, dark and wide
                // gives "de_dark_wide.png", and the tile's picture becomes
                // "video_tile_de_dark_wide.png".
                const QString suffix = QStringLiteral("%1_%2_%3.png")
                                           .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                // The old window goes first, so the chat is built afresh in this pass's language,
                // theme and size.
                bob.window.reset();
                ASSERT_NE(openChat(bob, id, wide ? QSize(1200, 800) : QSize(420, 800)), nullptr);
                ASSERT_TRUE(waitUntil([&] { return shownRow(bob, video.id).has_value(); }));
                QTest::qWait(200);
                EXPECT_TRUE(cleanLayout(bob.window.get(), videoShotFolder + QStringLiteral("/video_tile_") + suffix));

                // Paused on a picture, with the controls and the frame's bars.
                ASSERT_TRUE(activate(bob, video, QStringLiteral("video")));
                VideoPlayerPage *player = nullptr;
                // Playing alone is not enough: a decoded frame must exist before the pause, or the
                // picture could show an empty player.
                ASSERT_TRUE(waitUntil([&] {
                    player = bob.find<VideoPlayerPage>(QStringLiteral("video-player"));
                    return player && player->player() && player->player()->status().playing &&
                           !player->player()->frame().isNull();
                }, 30s));
                player->togglePlay();
                ASSERT_TRUE(waitUntil([&] { return !player->player()->status().playing; }));
                // The controls have faded in: each shows, drawn without its fading effect.
                const auto faded = [&](const QString &key) {
                    // A control that is missing counts as not ready. One without an effect, or
                    // with its effect switched off, is drawn at full strength.
                    const QWidget *control = bob.find(key);
                    return control && (!control->graphicsEffect() || !control->graphicsEffect()->isEnabled());
                };
                ASSERT_TRUE(waitUntil([&] { return faded(QStringLiteral("video-play")) && faded(QStringLiteral("video-seek-strip")); }));
                EXPECT_TRUE(cleanLayout(bob.window.get(), videoShotFolder + QStringLiteral("/video_player_") + suffix));
                frame(bob)->leave();
                // The player's frame must be gone before the crop page opens over the same window.
                ASSERT_TRUE(waitUntil([&] { return frame(bob) == nullptr; }));

                // The outer optional tells whether the crop page has finished, the inner one what
                // it returned. Leaving without a crop can therefore still be told from not having
                // left yet.
                std::optional<std::optional<QByteArray>> cropped;
                // The coroutine reads its captures through this lambda object, so the lambda is a
                // named local that outlives the wait below, and its task is kept beside it.
                auto crop = [&]() -> QCoro::Task<> { cropped = co_await cropPhoto(bob.window.get(), picture); };
                auto cropping = crop();
                ASSERT_TRUE(waitUntil([&] {
                    auto *area = bob.find<PhotoCropArea>(QStringLiteral("crop-area"));
                    return area && area->hasPicture();
                }));
                QTest::qWait(50);
                EXPECT_TRUE(cleanLayout(bob.window.get(), videoShotFolder + QStringLiteral("/crop_") + suffix));
                QTest::mouseClick(bob.find<QAbstractButton>(QStringLiteral("crop-back")), Qt::LeftButton);
                // Waiting for the result lets the coroutine finish while the locals it refers to
                // still exist.
                ASSERT_TRUE(waitUntil([&] { return cropped.has_value(); }));

                QList<OutgoingFile> shared{OutgoingFile::inMemory(QStringLiteral("minutes-of-the-regatta-committee.pdf"),
                                                                  QByteArray(2000, 'p'))};
                // Setting pending content is what brings up the share screen; no click is
                // involved. The long file name puts the row's layout to the test, above all in the
                // narrow window.
                ShareIntentService::instance().setPending(SharedContent{QStringLiteral("For Saturday"), shared});
                ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("share-screen")) != nullptr; }));
                QTest::qWait(100);
                EXPECT_TRUE(cleanLayout(bob.window.get(), videoShotFolder + QStringLiteral("/share_") + suffix));
                // Clearing the pending content keeps it from bringing the share screen into the
                // next pass.
                ShareIntentService::instance().setPending(std::nullopt);
            }
        }
    }
    installVideoPlayers(nullptr);
}
