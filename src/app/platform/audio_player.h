#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// The platform's audio player (a plug-in): plays one source at a time, an
// application asset or a file, and reports its state, position, duration and
// completion on the event loop. Requests are carried out in the order they
// are made; a request on a disposed player does nothing.
class AudioPlayer {
public:
    enum class State { stopped, playing, paused, completed, disposed };
    // What happens at the end of the source: it is let go (release), it
    // starts over (loop), or it stays loaded at its start (stop).
    enum class ReleaseMode { release, loop, stop };
    // What the sound is for, so that the sound server treats it as such.
    enum class Context { media, notification, ring, ringback };

    virtual ~AudioPlayer() = default;

    // An application asset by its name under "assets/" in the asset folder;
    // raises when there is no such asset.
    virtual QCoro::Task<> setSourceAsset(QString asset) = 0;
    // A file by its path; raises when it does not exist.
    virtual QCoro::Task<> setSourceFile(QString path) = 0;
    virtual QCoro::Task<> setReleaseMode(ReleaseMode mode) = 0;
    virtual QCoro::Task<> setContext(Context context) = 0;
    // Plays the source from where it stands (its start after a stop).
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<> pause() = 0;
    // Stops and goes back to the start; the source stays.
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> seek(std::chrono::milliseconds position) = 0;
    // 1 is normal speed; the pitch stays.
    virtual QCoro::Task<> setPlaybackRate(double rate) = 0;
    // Lets the source and the sound server's stream go; the player is done.
    virtual QCoro::Task<> dispose() = 0;

    std::function<void(State)> onState;
    std::function<void(std::chrono::milliseconds)> onPosition;
    std::function<void(std::chrono::milliseconds)> onDuration;
    std::function<void()> onComplete;
};

// What the audio player plug-in publishes: it makes players whose assets
// lie in the given asset folder.
class AudioPlayers {
public:
    virtual ~AudioPlayers() = default;
    virtual std::unique_ptr<AudioPlayer> create(const QString &assetFolder) = 0;
};
