/*
 * Runs VoiceRecorder against real GStreamer recordings: a test hands it an AudioRecorder, drives
 * start, pause, resume and stop through runTask, then checks the returned VoiceClip and the files
 * left in the private folder. Several tests record a generated tone, while PulseVoiceTest records
 * from a private sound server. Because levels arrive as time passes, the tests wait for a number
 * of them before taking the next step. One quorin-voice- file exists while a recording runs, and
 * none may remain after a stop, a cancel, a dispose or a failure.
 */
#include "platform/private_files.h"
#include "platform/voice_recorder.h"

#include "gst_audio_recorder.h"

#include "private_pulse_server.h"
#include "private_runtime.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// A tone whose loudness swells and fades once a second, so the level moves
// from one 100 ms sample to the next. No sound server is needed.
const QString swellingTone = QStringLiteral("audiotestsrc is-live=true wave=sine freq=1 volume=0.8");

// The GStreamer recorder, changed in one way by each subclass.
class AlteredRecorder : public AudioRecorder {
public:
    // The source is a GStreamer description such as swellingTone. Subclasses inherit this
    // constructor through their using declarations.
    explicit AlteredRecorder(QString source) : _inner(std::move(source)) {}
    // The forwarding methods return the inner task itself rather than awaiting it in a coroutine
    // of their own, so results and exceptions pass through unchanged.
    QCoro::Task<bool> hasPermission() override { return _inner.hasPermission(); }
    QCoro::Task<bool> isEncoderSupported(Encoder encoder) override { return _inner.isEncoderSupported(encoder); }
    QCoro::Task<> start(Settings settings, QString path) override { return _inner.start(settings, std::move(path)); }
    QCoro::Task<> pause() override { return _inner.pause(); }
    QCoro::Task<> resume() override { return _inner.resume(); }
    QCoro::Task<std::optional<QString>> stop() override { return _inner.stop(); }
    QCoro::Task<> cancel() override { return _inner.cancel(); }
    QCoro::Task<bool> isRecording() override { return _inner.isRecording(); }
    void subscribeAmplitude(int intervalMs, AmplitudeListener listener) override {
        _inner.subscribeAmplitude(intervalMs, std::move(listener));
    }
    void dispose() override { _inner.dispose(); }

protected:
    // Protected, so that an override can still call the real recorder for the part it does not
    // alter.
    GstAudioRecorder _inner;
};

// Claims that it cannot encode AAC-LC.
class WithoutAac final : public AlteredRecorder {
public:
    using AlteredRecorder::AlteredRecorder;
    // Other encoders get the real answer, so the fallback to Opus still depends on what GStreamer
    // can do here.
    QCoro::Task<bool> isEncoderSupported(Encoder encoder) override {
        if (encoder == Encoder::aacLc)
            co_return false;
        co_return co_await _inner.isEncoderSupported(encoder);
    }
};

// Fails to stop once the recording has begun to be written.
class FailingStop final : public AlteredRecorder {
public:
    using AlteredRecorder::AlteredRecorder;
    // The inner stop is awaited first, so the real recording has ended before the error appears.
    // The exception is kept in the task and raised again where the task is awaited.
    QCoro::Task<std::optional<QString>> stop() override {
        co_await _inner.stop();
        throw std::runtime_error("the encoder failed");
    }
};

// Matches by name prefix, so other private files do not disturb the counts. A folder that does not
// exist gives an empty list as well.
QStringList voiceFiles() {
    return QDir(PrivateFiles::folder()).entryList({QStringLiteral("quorin-voice-*")}, QDir::Files);
}

// The caps of the audio stream that GStreamer's MP4 demuxer finds in a
// recorded clip; empty when gst-launch-1.0 cannot run here.
QString streamCaps(const QByteArray &bytes, const QString &folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("clip.m4a"));
    QFile file(path);
    // A short write also counts as failure, since a truncated clip would make the demuxer's answer
    // meaningless.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    // Closing flushes the buffered bytes before another process reads the file.
    file.close();
    QProcess launch;
    // With -v, gst-launch-1.0 prints the caps of the pads as they are negotiated, and these are
    // what the expression below searches for.
    launch.start(QStringLiteral("gst-launch-1.0"), {QStringLiteral("-v"), QStringLiteral("filesrc"), QStringLiteral("location=") + path,
                                                    QStringLiteral("!"), QStringLiteral("qtdemux"), QStringLiteral("!"),
                                                    QStringLiteral("fakesink")});
    // False both when the program cannot be started and when it is still running after 20 seconds.
    if (!launch.waitForFinished(20000))
        return {};
    const QString output = QString::fromUtf8(launch.readAllStandardOutput());
    // The group starts after "caps = " and runs to the end of the line, so the caller gets all the
    // fields of the first audio/mpeg caps.
    const auto found = QRegularExpression(QStringLiteral("caps = (audio/mpeg[^\n]*)")).match(output);
    return found.hasMatch() ? found.captured(1) : QString();
}

class VoiceRecorderTest : public PrivateRuntimeTest {
protected:
    // Records about a second of the tone with a pause in the middle.
    std::optional<VoiceClip> recordWithAPause(VoiceRecorder &recorder) {
        runTask(recorder.start());
        // The file must exist as soon as start has finished, not only once the first level
        // arrives.
        EXPECT_EQ(voiceFiles().size(), 1);
        EXPECT_TRUE(waitUntil([&] { return recorder.levels().size() >= 5; }));
        runTask(recorder.pause());
        runTask(recorder.pause()); // a second pause changes nothing
        EXPECT_TRUE(recorder.paused());
        // Both values are taken after the pause took effect. At one level per 100 ms, a pause that
        // did nothing would add about four levels in the 400 ms below, well over the one that is
        // allowed.
        const qsizetype levelsWhenPaused = recorder.levels().size();
        const auto elapsedWhenPaused = recorder.elapsed();
        runEventsFor(400ms);
        EXPECT_LE(recorder.levels().size(), levelsWhenPaused + 1); // at most one sample already on its way
        EXPECT_EQ(recorder.elapsed(), elapsedWhenPaused);
        runTask(recorder.resume());
        runTask(recorder.resume());
        EXPECT_FALSE(recorder.paused());
        // Five levels before the pause and five after it make at least ten, or about one second of
        // sound.
        EXPECT_TRUE(waitUntil([&] { return recorder.levels().size() >= levelsWhenPaused + 5; }));
        return runTask(recorder.stop());
    }
};

TEST_F(VoiceRecorderTest, RecordsAacInMp4WithMovingLevelsAndRemovesItsFile) {
    VoiceRecorder recorder(std::make_unique<GstAudioRecorder>(swellingTone));
    const std::optional<VoiceClip> clip = recordWithAPause(recorder);
    ASSERT_TRUE(clip);
    // An assertion, because with the Opus fallback the checks on type, name and caps would all
    // fail without showing the cause.
    ASSERT_EQ(recorder.encoder(), AudioRecorder::Encoder::aacLc) << "no AAC-LC encoder: gstreamer1.0-plugins-bad is missing";
    EXPECT_EQ(clip->mime, QStringLiteral("audio/mp4"));
    // The name carries the current time, so only its pattern can be checked here; VoiceClipNames
    // checks exact names.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vocal-\\d{8}-\\d{6}\\.m4a$")).match(clip->name).hasMatch()) << clip->name.toStdString();
    // Ten levels of 100 ms make about 1000 ms, and 900 leaves a small margin. The upper limit is
    // wide to allow for a slow machine.
    EXPECT_GE(clip->durationMs, 900);
    EXPECT_LT(clip->durationMs, 5000);
    EXPECT_TRUE(voiceFiles().isEmpty());

    // The levels move with the tone's swell, and so do the bars.
    const auto [quietest, loudest] = std::minmax_element(recorder.levels().cbegin(), recorder.levels().cend());
    EXPECT_GT(*loudest - *quietest, 0.1);
    ASSERT_EQ(clip->wave.size(), 40);
    // Together with the next check this rules out a flat wave: silence would give only zeros, and
    // a constant level only 31.
    EXPECT_EQ(*std::max_element(clip->wave.cbegin(), clip->wave.cend()), 31);
    EXPECT_LT(*std::min_element(clip->wave.cbegin(), clip->wave.cend()), 31);

    // AAC-LC, 44.1 kHz, mono in an MP4 container.
    const QString caps = streamCaps(clip->bytes, runtimePath());
    ASSERT_FALSE(caps.isEmpty()) << "the clip holds no AAC stream";
    for (const char *field : {"mpegversion=(int)4", "profile=(string)lc", "rate=(int)44100", "channels=(int)1"})
        EXPECT_TRUE(caps.contains(QLatin1String(field))) << field << " in " << caps.toStdString();
}

TEST_F(VoiceRecorderTest, FallsBackToOpusInWebm) {
    VoiceRecorder recorder(std::make_unique<WithoutAac>(swellingTone));
    const std::optional<VoiceClip> clip = recordWithAPause(recorder);
    ASSERT_TRUE(clip);
    EXPECT_EQ(recorder.encoder(), AudioRecorder::Encoder::opus);
    EXPECT_EQ(clip->mime, QStringLiteral("audio/webm"));
    EXPECT_TRUE(clip->name.endsWith(QLatin1String(".webm")));
    EXPECT_TRUE(clip->bytes.startsWith(QByteArray::fromHex("1a45dfa3"))); // the Matroska/WebM signature
    EXPECT_TRUE(voiceFiles().isEmpty());
}

TEST_F(VoiceRecorderTest, CancelAndDisposeRemoveTheRecording) {
    VoiceRecorder cancelled(std::make_unique<GstAudioRecorder>(swellingTone));
    runTask(cancelled.start());
    // Waiting for a level ensures that the cancel meets a recording that is really running.
    ASSERT_TRUE(waitUntil([&] { return !cancelled.levels().isEmpty(); }));
    runTask(cancelled.cancel());
    EXPECT_TRUE(voiceFiles().isEmpty());
    // Disposing must also work when the cancel has already ended the recording.
    runTask(cancelled.dispose());

    VoiceRecorder dropped(std::make_unique<GstAudioRecorder>(swellingTone));
    runTask(dropped.start());
    ASSERT_TRUE(waitUntil([&] { return !dropped.levels().isEmpty(); }));
    // Here neither stop nor cancel comes first, so dispose alone has to remove the file.
    runTask(dropped.dispose());
    EXPECT_TRUE(voiceFiles().isEmpty());
}

TEST_F(VoiceRecorderTest, AFailedStopRaisesAndRemovesThePartialRecording) {
    VoiceRecorder recorder(std::make_unique<FailingStop>(swellingTone));
    runTask(recorder.start());
    ASSERT_TRUE(waitUntil([&] { return recorder.levels().size() >= 3; }));
    // Proves that there is a file to remove; without it the empty folder after the failed stop
    // would show nothing.
    ASSERT_EQ(voiceFiles().size(), 1);
    // The error from FailingStop has to pass through VoiceRecorder to the caller, with the file
    // deleted on the way.
    EXPECT_THROW(runTask(recorder.stop()), std::runtime_error);
    EXPECT_TRUE(voiceFiles().isEmpty());
    // A recorder whose stop failed must still accept a dispose.
    runTask(recorder.dispose());
}

TEST_F(VoiceRecorderTest, ARefusedMicrophoneRaisesBeforeAnythingIsMade) {
    // GStreamer has no element of this name, so the source cannot be opened, and VoiceRecorder
    // reports that as a refused microphone.
    VoiceRecorder recorder(std::make_unique<GstAudioRecorder>(QStringLiteral("nosuchsource")));
    EXPECT_THROW(runTask(recorder.start()), MicPermissionDenied);
    EXPECT_TRUE(voiceFiles().isEmpty());
}

// A private PulseAudio server with a null sink, and a tone played into it:
// the recorder's default source (pulsesrc) then hears the tone through the
// sink's monitor. Fails when no sound server can run here.
class PulseVoiceTest : public PrivateRuntimeTest {
protected:
    // The server is held in an optional so that it starts here, after the base fixture is set up.
    // The tone must play before the test body runs, or the recorder would hear only silence.
    void SetUp() override {
        PrivateRuntimeTest::SetUp();
        _pulse.emplace();
        ASSERT_TRUE(_pulse->running()) << "no PulseAudio server can run: pulseaudio is missing";
        _tone.start(QStringLiteral("gst-launch-1.0"),
                    {QStringLiteral("-q"), QStringLiteral("audiotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("wave=sine"),
                     QStringLiteral("freq=1"), QStringLiteral("volume=0.8"), QStringLiteral("!"), QStringLiteral("pulsesink"),
                     QStringLiteral("device=") + QString::fromLatin1(PrivatePulseServer::sink)});
        ASSERT_TRUE(_tone.waitForStarted(5000)) << "cannot play a tone into the null sink: gstreamer1.0-tools is missing";
    }
    void TearDown() override {
        // Takes things down in the reverse order of SetUp: first the tone, then the server it
        // plays into, then the base fixture. This also runs after a failed SetUp, when the tone
        // may never have started; terminate and kill do nothing then.
        _tone.terminate();
        if (!_tone.waitForFinished(3000))
            _tone.kill();
        _pulse.reset();
        PrivateRuntimeTest::TearDown();
    }

private:
    std::optional<PrivatePulseServer> _pulse;
    QProcess _tone;
};

TEST_F(PulseVoiceTest, RecordsTheDefaultMicrophone) {
    VoiceRecorder recorder(std::make_unique<GstAudioRecorder>());
    runTask(recorder.start());
    // Twelve levels cover about 1.2 seconds, more than one full swell of the 1 Hz tone, so both
    // loud and quiet moments are among them.
    ASSERT_TRUE(waitUntil([&] { return recorder.levels().size() >= 12; }));
    const std::optional<VoiceClip> clip = runTask(recorder.stop());
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->bytes.isEmpty());
    const auto [quietest, loudest] = std::minmax_element(recorder.levels().cbegin(), recorder.levels().cend());
    // A minimum loudness shows that the tone itself was heard, and the spread below that its swell
    // came through.
    EXPECT_GT(*loudest, 0.3);
    EXPECT_GT(*loudest - *quietest, 0.1);
}

// A fixed time makes the names predictable: 2 January 2026 at 09:30:05 becomes 20260102-093005,
// with each part padded by zeros. Extension and MIME type both follow from the encoder and have to
// agree.
TEST(VoiceClipNames, CarryTheStopTimeAndTheEncoder) {
    const QDateTime at(QDate(2026, 1, 2), QTime(9, 30, 5));
    EXPECT_EQ(VoiceRecorder::clipName(at, AudioRecorder::Encoder::aacLc), QStringLiteral("vocal-20260102-093005.m4a"));
    EXPECT_EQ(VoiceRecorder::clipName(at, AudioRecorder::Encoder::opus), QStringLiteral("vocal-20260102-093005.webm"));
    EXPECT_EQ(VoiceRecorder::clipMime(AudioRecorder::Encoder::aacLc), QStringLiteral("audio/mp4"));
    EXPECT_EQ(VoiceRecorder::clipMime(AudioRecorder::Encoder::opus), QStringLiteral("audio/webm"));
}

} // namespace
