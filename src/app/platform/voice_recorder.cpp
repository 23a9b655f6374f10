/*
 * Runs one voice recording from the permission check to the finished clip. start chooses the
 * encoder and a private path, then collects amplitude samples while a stopwatch of finished and
 * running time follows pause and resume. stop and cancel both end the stopwatch and the sampling
 * before they await the recorder, and both delete the recording; stop first reads its bytes into
 * memory. dispose cancels a recording still under way and then lets the recorder go.
 */
#include "platform/voice_recorder.h"

#include "platform/platform_logging.h"
#include "platform/private_files.h"
#include "platform/voice_levels.h"

#include "api/clock.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

VoiceRecorder::VoiceRecorder(std::unique_ptr<AudioRecorder> recorder) : VoiceRecorder(std::move(recorder), Clock::system()) {}

// The clock is held by reference, so it must outlive this object.
VoiceRecorder::VoiceRecorder(std::unique_ptr<AudioRecorder> recorder, Clock &clock)
    : _recorder(std::move(recorder)), _clock(clock) {}

VoiceRecorder::~VoiceRecorder() = default;

QString VoiceRecorder::clipName(const QDateTime &localTime, AudioRecorder::Encoder encoder) {
    const QString extension = encoder == AudioRecorder::Encoder::aacLc ? QStringLiteral(".m4a") : QStringLiteral(".webm");
    return QStringLiteral("vocal-") + QString::number(localTime.date().year()) +
           localTime.toString(QStringLiteral("MMdd-HHmmss")) + extension;
}

QString VoiceRecorder::clipMime(AudioRecorder::Encoder encoder) {
    return encoder == AudioRecorder::Encoder::aacLc ? QStringLiteral("audio/mp4") : QStringLiteral("audio/webm");
}

QCoro::Task<> VoiceRecorder::start() {
    if (!co_await _recorder->hasPermission())
        throw MicPermissionDenied();
    const bool aac = co_await _recorder->isEncoderSupported(AudioRecorder::Encoder::aacLc);
    // The choice is kept, because stop derives the clip's MIME type and name from it.
    _encoder = aac ? AudioRecorder::Encoder::aacLc : AudioRecorder::Encoder::opus;
    AudioRecorder::Settings settings;
    settings.encoder = _encoder;
    _path = QDir(PrivateFiles::folder()).filePath(PrivateFiles::unguessableName(QStringLiteral("quorin-voice-"), QStringLiteral(".m4a")));
    const QString path = *_path;
    co_await _recorder->start(settings, path);
    // Counting starts after the recorder has started, so time spent opening the microphone is not
    // part of the duration.
    _recordedMs = 0;
    _runStartMs = _clock.monotonicMs();
    try {
        _recorder->subscribeAmplitude(amplitudeIntervalMs, [this](double dbfs) {
            // Samples during a pause are dropped, so the wave covers the same stretches as the
            // duration.
            if (!_paused)
                _levels.append(levelOf(dbfs));
        });
        _subscribed = true;
    } catch (const std::exception &error) {
        // Recording goes on without samples; the clip then has an empty wave, since waveBars gives
        // nothing for no levels.
        qCDebug(lcPlatform).noquote() << "voice: no level samples:" << error.what();
    }
}

QCoro::Task<> VoiceRecorder::pause() {
    if (_paused)
        co_return;
    co_await _recorder->pause();
    // This follows the await: if the recorder raises, the time goes on running and _paused stays
    // false.
    _stopWatch();
    _paused = true;
}

QCoro::Task<> VoiceRecorder::resume() {
    if (!_paused)
        co_return;
    co_await _recorder->resume();
    _runStartMs = _clock.monotonicMs();
    _paused = false;
}

std::chrono::microseconds VoiceRecorder::elapsed() const {
    // After a finished run of 3000 ms and 2000 ms into the next, this gives 5000 ms; during a
    // pause the running part is 0.
    const std::int64_t running = _runStartMs ? _clock.monotonicMs() - *_runStartMs : 0;
    return std::chrono::milliseconds(_recordedMs + running);
}

void VoiceRecorder::_stopWatch() {
    // Emptying the start mark makes a second call harmless: stop after pause adds nothing more.
    if (const std::optional<std::int64_t> started = std::exchange(_runStartMs, std::nullopt))
        _recordedMs += _clock.monotonicMs() - *started;
}

void VoiceRecorder::_unsubscribe() {
    if (!std::exchange(_subscribed, false))
        return;
    // An empty callback replaces the one that captured this object.
    _recorder->subscribeAmplitude(amplitudeIntervalMs, {});
}

QCoro::Task<std::optional<VoiceClip>> VoiceRecorder::stop() {
    _stopWatch();
    _unsubscribe();
    // Taken before the recorder is awaited, so the time it needs to finish the file is not
    // counted.
    const qint64 durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed()).count();
    // The recording leaves the private folder whatever happens: read,
    // empty, or half written by a recorder that failed to stop.
    std::optional<QString> recorded;
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        recorded = co_await _recorder->stop();
        if (recorded) {
            QFile file(*recorded);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read the recording: " + file.errorString().toStdString());
            bytes = file.readAll();
        }
    } catch (...) {
        // The exception is kept rather than passed on at once, so that the file is removed first.
        failure = std::current_exception();
    }
    _removeRecording(recorded);
    if (failure)
        std::rethrow_exception(failure);
    if (bytes.isEmpty())
        co_return std::nullopt;
    co_return VoiceClip{std::move(bytes), clipMime(_encoder), clipName(_clock.now().toLocalTime(), _encoder),
                        durationMs, waveBars(_levels)};
}

QCoro::Task<> VoiceRecorder::cancel() {
    _stopWatch();
    _unsubscribe();
    // A recorder that fails to cancel is only logged, so the file is still deleted below.
    try {
        co_await _recorder->cancel();
    } catch (const std::exception &error) {
        qCDebug(lcPlatform).noquote() << "voice: cancel:" << error.what();
    }
    _removeRecording(std::nullopt);
}

void VoiceRecorder::_removeRecording(const std::optional<QString> &recorded) {
    // Both entries may name the same file; the second unlink then fails, and its result is
    // ignored. Taking _path out also keeps a later call from deleting by an old path.
    for (const std::optional<QString> &path : {std::exchange(_path, std::nullopt), recorded})
        if (path)
            ::unlink(QFile::encodeName(*path).constData());
}

QCoro::Task<> VoiceRecorder::dispose() {
    try {
        if (co_await _recorder->isRecording())
            co_await cancel();
    } catch (const std::exception &error) {
        qCDebug(lcPlatform).noquote() << "voice: dispose:" << error.what();
    }
    // Reached even when the check or the cancelling raised.
    _recorder->dispose();
}
