#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

// How the platform is to treat a call sound: the ring tone of an incoming
// call (ringtone mode, notification-ringtone usage, transient focus) or the
// ringback that the caller hears (in-communication mode, voice-communication
// usage, no focus request). Both keep the device awake and never turn the
// loudspeaker on.
enum class CallAudioContext { ring, ringback };

// The audio player that the call sounds use; the audio player plug-in
// provides it. Asset names are looked up under "assets/". Requests are carried
// out in the order they are made.
class CallSoundPlayer {
public:
    virtual ~CallSoundPlayer() = default;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> setContext(CallAudioContext context) = 0;
    virtual QCoro::Task<> setLooping(bool looping) = 0;
    virtual QCoro::Task<> play(QString asset) = 0;
};

// Plays the looping ring and ringback tones; the latest request wins, even
// over an earlier one whose player steps are still on their way.
class AudioCallSounds {
public:
    using PlayerFactory = std::function<std::unique_ptr<CallSoundPlayer>()>;
    explicit AudioCallSounds(PlayerFactory makePlayer);

    QCoro::Task<> ring();
    QCoro::Task<> ringback();
    QCoro::Task<> stop();

private:
    QCoro::Task<> play(QString asset, CallAudioContext context);
    CallSoundPlayer &player();

    PlayerFactory _makePlayer;
    std::unique_ptr<CallSoundPlayer> _player;  // made on first use
    quint64 _generation = 0;  // raised by every request
};
