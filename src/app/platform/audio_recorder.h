#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The platform's audio recorder (a plug-in): records compressed audio from
// the default microphone into a file and reports the input level.
class AudioRecorder {
public:
    enum class Encoder { aacLc, opus };
    struct Settings {
        Encoder encoder = Encoder::aacLc;
        int bitRate = 64000;
        int sampleRate = 44100;
        int channels = 1;
        bool autoGain = false;
        bool echoCancel = false;
        bool noiseSuppress = false;
    };
    // Called on the event loop with the current input level in dBFS.
    using AmplitudeListener = std::function<void(double dbfs)>;

    virtual ~AudioRecorder() = default;

    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<bool> isEncoderSupported(Encoder encoder) = 0;
    virtual QCoro::Task<> start(Settings settings, QString path) = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    // Finishes the file and answers its path; none when nothing was recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual QCoro::Task<> cancel() = 0;
    virtual QCoro::Task<bool> isRecording() = 0;
    // Level samples every interval until unsubscribed (an empty listener);
    // raises when the recorder cannot report levels.
    virtual void subscribeAmplitude(int intervalMs, AmplitudeListener listener) = 0;
    virtual void dispose() = 0;
};

// What the audio recorder plug-in publishes: a new recorder for each recording.
class AudioRecorders {
public:
    virtual ~AudioRecorders() = default;
    virtual std::unique_ptr<AudioRecorder> create() = 0;
};

// The plug-in's recorders, which the entry point installs; none where the
// plug-in is missing (then no recording can start).
void installAudioRecorders(std::shared_ptr<AudioRecorders> recorders);
AudioRecorders *audioRecorders();
