#pragma once

#include "api/clock.h"
#include "platform/voice_recorder.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// One recording: its recorder and the outcome of its start, which the end
// of the recording waits for.
class VoiceTake : public QObject {
    Q_OBJECT
public:
    std::unique_ptr<VoiceRecorder> recorder;
    // None while the start is pending.
    std::optional<bool> started;

Q_SIGNALS:
    void settled();
};

// The composer's voice message: the gestures on the microphone button (hold
// with a finger or pen: record while held, slide left to discard; click or
// tap: record until sent or discarded, with pause), the recorded time, and
// the end of a recording: sent, discarded, or sent by itself at ten minutes.
// It shows nothing: the composer reads it on `changed`.
class VoiceRecording : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Duration holdDelay{250};
    static constexpr Clock::Duration tickInterval{250};
    static constexpr qreal slideToCancel = 120;
    static constexpr qint64 longestMs = 600'000;
    static constexpr qint64 shortestMs = 500;

    struct Hooks {
        // A new recorder for each recording; none where no recorder exists.
        std::function<std::unique_ptr<VoiceRecorder>()> newRecorder;
        // The id of the message the composer answers at this moment, if any.
        std::function<std::optional<qint64>()> replyTarget;
        // Sends a finished clip as an answer to the remembered message.
        std::function<void(VoiceClip clip, std::optional<qint64> replyToId)> send;
        // Tells the peers that the user is recording.
        std::function<void()> typing;
        // A failure to show: "mic_denied", or "mic_error" with the failure's text.
        std::function<void(QString key, QString error)> failed;
    };

    VoiceRecording(Clock &clock, Hooks hooks, QObject *parent = nullptr);
    // The screen goes: a recording in progress is discarded, nothing is sent.
    ~VoiceRecording() override;

    bool recording() const { return bool(_take); }
    // Recording while the finger is down (hold mode); else tap mode.
    bool holding() const { return _holding; }
    bool paused() const;
    // How far the held pointer moved left, 0 to 120.
    qreal slide() const { return _slide; }
    // The recorded time, pauses excluded.
    qint64 elapsedMs() const;
    // The blinking dot: on for the first 600 ms of each recorded second, off while paused.
    bool dotLit() const;

    // The microphone button's pointer: a mouse always uses tap mode.
    void press(bool mouse, qreal x);
    void move(qreal x);
    // The pointer went up (send) or the system cancelled it (no send).
    void release(bool send);
    // The button's click.
    void tap();

    QCoro::Task<> start();
    // Tap mode: pauses a running recording, resumes a paused one.
    QCoro::Task<> togglePause();
    // Ends the recording: sends its clip when asked and long enough, else discards it.
    QCoro::Task<> finish(bool send);

Q_SIGNALS:
    // Something the recording bar shows changed (a tick included).
    void changed();

private:
    void _tick();
    void _holdFired();

    Clock &_clock;
    Hooks _hooks;
    std::shared_ptr<VoiceTake> _take;
    bool _holding = false;
    bool _holdTriggered = false;
    qreal _holdStartX = 0;
    qreal _slide = 0;
    TimerHandle _holdTimer;
    TimerHandle _tickTimer;
};
