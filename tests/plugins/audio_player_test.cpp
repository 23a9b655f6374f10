// The GStreamer audio player plays the application's sounds on a real sound
// server: a PulseAudio server of the test's own, whose null sink's monitor
// tells what was heard.
#include "build_paths.h"
#include "gst_audio_player.h"
#include "platform/notification_sound_player.h"
#include "pulse_sink_monitor.h"
#include "run_task.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using State = AudioPlayer::State;

namespace {

const QString assetsFolder = appAssetsFolder();

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server is a member and so has been started before SetUp runs. Without it nothing
        // could be heard, so the test stops here.
        ASSERT_TRUE(pulse.running()) << "the test's PulseAudio server does not start";
        gst_init(nullptr, nullptr);
        // Held in an optional so that it is built only after the server check and gst_init.
        monitor.emplace();
        // The callbacks only record what they are told; the tests read these members while they
        // wait.
        player->onState = [this](State state) { states.push_back(state); };
        player->onPosition = [this](std::chrono::milliseconds at) { positions.push_back(at); };
        player->onDuration = [this](std::chrono::milliseconds length) { duration = length; };
        player->onComplete = [this] { ++completions; };
    }

    // Once a loud moment is seen the flag stays set, so a sound that ends between two polls still
    // counts. The result is false when the time runs out.
    bool heard(std::chrono::milliseconds within = 5s) {
        bool loud = false;
        waitUntil([&] { return loud = loud || monitor->loudest(300ms) > 0.05; }, within);
        return loud;
    }
    // Silence sets in within the limit, once what the monitor holds of
    // earlier sound has passed.
    bool quiet(std::chrono::milliseconds within = 3s) {
        // The limit is a tenth of the one in heard(), so a faint remainder counts neither as sound
        // nor as silence. The whole 400 ms window has to be below it.
        bool silent = false;
        waitUntil([&] { return silent = silent || monitor->loudest(400ms) < 0.005; }, within);
        return silent;
    }

    // Declared first, so the server starts before the monitor and the player and is destroyed
    // after them. In the same way players must come before player, which is made from it.
    PrivatePulseServer pulse;
    std::optional<MediaSinkMonitor> monitor;
    GstAudioPlayers players;
    std::unique_ptr<AudioPlayer> player = players.create(assetsFolder);
    std::vector<State> states;
    std::vector<std::chrono::milliseconds> positions;
    std::optional<std::chrono::milliseconds> duration;
    int completions = 0;
};

TEST_F(AudioPlayerTest, AnAssetPlaysToItsEndAndReportsItsDurationAndCompletion) {
    runTask(player->setSourceAsset(QStringLiteral("sounds/notify_drop.wav")));
    // Loading a source must not start it.
    EXPECT_TRUE(quiet());
    runTask(player->resume());
    EXPECT_TRUE(heard());
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }));
    // Compares the whole list, so any further state, even one reported while loading, would fail
    // the test.
    EXPECT_EQ(states, (std::vector<State>{State::playing, State::completed}));
    ASSERT_TRUE(duration);
    // The duration is in milliseconds, with 20 ms of tolerance either way.
    EXPECT_NEAR(double(duration->count()), 550, 20);
    EXPECT_EQ(positions.back(), 0ms) << "the position goes back to the start";
    EXPECT_TRUE(quiet());

    // The source stays: it plays again from its start.
    runTask(player->resume());
    EXPECT_TRUE(heard());
    // The count goes on from the first round, so 2 means that the second playback also reached its
    // end.
    EXPECT_TRUE(waitUntil([&] { return completions == 2; }));
}

TEST_F(AudioPlayerTest, ALoopingSourceStartsOverUntilStopped) {
    runTask(player->setReleaseMode(AudioPlayer::ReleaseMode::loop));
    runTask(player->setSourceAsset(QStringLiteral("sounds/notify_drop.wav")));
    runTask(player->resume());
    ASSERT_TRUE(heard());
    // Half a second long: the position goes back to the start, twice.
    auto restarts = [&] {
        // Each position lower than the one before counts as a restart: 0, 200, 400, 0, 200 gives
        // one.
        int count = 0;
        for (std::size_t i = 1; i < positions.size(); ++i)
            count += positions[i] < positions[i - 1];
        return count;
    };
    EXPECT_TRUE(waitUntil([&] { return restarts() >= 2; }));
    EXPECT_TRUE(heard()) << "still playing after two rounds";
    // Starting over in a loop must not be reported as completion, and neither must the stop below.
    EXPECT_EQ(completions, 0);

    runTask(player->stop());
    EXPECT_EQ(states.back(), State::stopped);
    EXPECT_TRUE(quiet());
    EXPECT_EQ(completions, 0);
}

TEST_F(AudioPlayerTest, SeekPauseAndResumeTakeTheirPlace) {
    runTask(player->setSourceAsset(QStringLiteral("sounds/ringback.wav")));
    // A seek before playing waits for the stream.
    runTask(player->seek(500ms));
    runTask(player->resume());
    ASSERT_TRUE(waitUntil([&] { return positions.size() >= 2; }));
    // If the early seek had been dropped, playback would have begun at zero instead of at 500 ms.
    EXPECT_GE(positions.at(1), 500ms);

    runTask(player->pause());
    EXPECT_EQ(states.back(), State::paused);
    // Waiting for silence gives a player that is still running time to report a later position,
    // which the comparison below would notice.
    const auto pausedAt = positions.back();
    EXPECT_TRUE(quiet());
    EXPECT_EQ(positions.back(), pausedAt);
    runTask(player->resume());
    EXPECT_EQ(states.back(), State::playing);
    EXPECT_TRUE(waitUntil([&] { return positions.back() > pausedAt; }));
    runTask(player->seek(3500ms));
    // The sound lasts four seconds, so after the seek to 3500 ms about 500 ms remain; the rest of
    // the limit is slack for the sound server.
    EXPECT_TRUE(waitUntil([&] { return completions == 1; }, 3s)) << "half a second was left";
}

TEST_F(AudioPlayerTest, AFasterRateEndsSooner) {
    // Four seconds of sound at four times the speed; the sound server may
    // take a second to start a stream on a busy machine.
    runTask(player->setSourceAsset(QStringLiteral("sounds/ringback.wav")));
    runTask(player->setPlaybackRate(4.0));
    runTask(player->resume());
    // At four times the speed the sound takes about one second. The limit stays under the four
    // seconds of normal speed, so a rate that was ignored cannot pass.
    EXPECT_TRUE(waitUntil([&] { return completions == 1; }, 3500ms));
    // A rate of zero would never reach the end and is refused with an exception.
    EXPECT_THROW(runTask(player->setPlaybackRate(0)), std::invalid_argument);
}

TEST_F(AudioPlayerTest, ADisposedPlayerIsSilentAndTakesNoMoreRequests) {
    runTask(player->setSourceAsset(QStringLiteral("sounds/ringback.wav")));
    runTask(player->resume());
    EXPECT_TRUE(heard());
    runTask(player->dispose());
    EXPECT_EQ(states.back(), State::disposed);
    EXPECT_TRUE(quiet());
    // Requests after the dispose must neither throw nor add a state, so the last one stays
    // disposed.
    runTask(player->setSourceAsset(QStringLiteral("sounds/ringback.wav")));
    runTask(player->resume());
    EXPECT_EQ(states.back(), State::disposed);
    EXPECT_TRUE(quiet());
}

TEST_F(AudioPlayerTest, SourcesOutsideTheAssetsOrMissingAreRefused) {
    // Covers paths that climb out of the assets folder, directly or from within a subfolder, an
    // absolute path, a missing file and an empty name.
    for (const QString &asset : {QStringLiteral("../branding/tray.ico"), QStringLiteral("sounds/../../../etc/passwd"),
                                 QStringLiteral("/etc/passwd"), QStringLiteral("sounds/none.wav"), QString()})
        EXPECT_THROW(runTask(player->setSourceAsset(asset)), std::runtime_error) << asset.toStdString();
    EXPECT_THROW(runTask(player->setSourceFile(QStringLiteral("/nonexistent/sound.wav"))), std::runtime_error);
    // The refused requests changed nothing: nothing is loaded, nothing plays.
    runTask(player->resume());
    // Without a source, resume must not even report playing.
    EXPECT_TRUE(states.empty());
}

// The media role that each context's stream carries on the sound server.
QString rolesOnServer() {
    // Returns the full listing of the streams now playing into a sink, or an empty string when
    // pactl cannot run. A stream may take a moment to appear, so the caller polls.
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(5000);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

TEST_F(AudioPlayerTest, EachContextCarriesItsMediaRole) {
    const std::pair<AudioPlayer::Context, const char *> cases[] = {
        {AudioPlayer::Context::ring, "media.role = \"phone\""},
        {AudioPlayer::Context::ringback, "media.role = \"phone\""},
        {AudioPlayer::Context::notification, "media.role = \"event\""},
        {AudioPlayer::Context::media, "media.role = \"music\""},
    };
    // Looping keeps the stream alive for as long as the server is being polled.
    runTask(player->setReleaseMode(AudioPlayer::ReleaseMode::loop));
    runTask(player->setSourceAsset(QStringLiteral("sounds/ringtone.wav")));
    for (const auto &[context, role] : cases) {
        // The context is set while the player is stopped, before the first resume or after the
        // stop that ends each round, so every stream starts with its own role.
        runTask(player->setContext(context));
        runTask(player->resume());
        EXPECT_TRUE(waitUntil([&] { return rolesOnServer().contains(QLatin1String(role)); })) << role;
        runTask(player->stop());
    }
}

TEST_F(AudioPlayerTest, NotifySoundPlaysEachOfItsFourSounds) {
    // This is a shared instance, so its hooks are redirected to the fixture's players and the
    // built assets for this test.
    NotifySound &sound = NotifySound::instance();
    sound.makePlayer = [this] { return std::make_unique<NotificationSoundPlayer>(players.create(assetsFolder)); };
    sound.assetPath = [](const QString &relative) { return QDir(assetsFolder).filePath(QStringLiteral("assets/") + relative); };
    for (const char *name : {"crystal", "drop", "echo", "chime"}) {
        runTask(sound.play(QString::fromLatin1(name)));
        EXPECT_TRUE(heard()) << name;
        // Silence is awaited before the next sound; otherwise the tail of this one could be taken
        // for it.
        EXPECT_TRUE(quiet()) << name << " ends";
    }
    // An unknown name and an empty one play nothing, and neither does ringtone, which exists as a
    // sound file but is not a notification sound.
    for (const char *name : {"none", "", "ringtone"}) {
        runTask(sound.play(QString::fromLatin1(name)));
        EXPECT_TRUE(quiet()) << name;
    }
    // The instance outlives this test, while makePlayer holds a pointer to the fixture, so both
    // hooks are cleared before the fixture goes.
    sound.makePlayer = nullptr;
    sound.assetPath = nullptr;
}

} // namespace
