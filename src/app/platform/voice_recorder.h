#pragma once

#include "platform/audio_recorder.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

class Clock;

class MicPermissionDenied : public std::exception {
public:
    const char *what() const noexcept override { return "microphone access refused"; }
};

struct VoiceClip {
    QByteArray bytes;
    QString mime;
    QString name;
    qint64 durationMs = 0;
    QList<int> wave;
};

// One voice message: records compressed mono audio to a private temporary
// file, samples the input level every 100 ms, and hands back the bytes, a
// generated name, the duration (pauses excluded) and 40 wave bars.
class VoiceRecorder {
public:
    static constexpr int amplitudeIntervalMs = 100;

    // The recorded time runs on the clock.
    explicit VoiceRecorder(std::unique_ptr<AudioRecorder> recorder);
    VoiceRecorder(std::unique_ptr<AudioRecorder> recorder, Clock &clock);
    ~VoiceRecorder();

    // Raises MicPermissionDenied before anything is recorded.
    QCoro::Task<> start();
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    std::chrono::microseconds elapsed() const;
    // None when nothing was recorded.
    QCoro::Task<std::optional<VoiceClip>> stop();
    QCoro::Task<> cancel();
    QCoro::Task<> dispose();

    bool paused() const { return _paused; }
    const QList<double> &levels() const { return _levels; }
    AudioRecorder::Encoder encoder() const { return _encoder; }

    // "vocal-YYYYMMDD-HHMMSS" with ".m4a" (AAC-LC) or ".webm" (Opus).
    static QString clipName(const QDateTime &localTime, AudioRecorder::Encoder encoder);
    static QString clipMime(AudioRecorder::Encoder encoder);

private:
    void _stopWatch();
    void _unsubscribe();
    // Removes this recording's file, and the one the recorder named if another.
    void _removeRecording(const std::optional<QString> &recorded);

    std::unique_ptr<AudioRecorder> _recorder;
    Clock &_clock;
    AudioRecorder::Encoder _encoder = AudioRecorder::Encoder::aacLc;
    std::optional<QString> _path;
    QList<double> _levels;
    bool _subscribed = false;
    bool _paused = false;
    // Recorded time: the sum of finished runs plus the running one.
    std::optional<std::int64_t> _runStartMs;
    std::int64_t _recordedMs = 0;
};
