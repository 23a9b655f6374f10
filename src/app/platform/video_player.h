#pragma once

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// The platform's video player (a plug-in): plays one video from a web
// address (the loopback media server) or a local file, with its sound, and
// shows its pictures. Changes are told on the event loop.
class VideoPlayer {
public:
    struct Status {
        bool initialized = false;
        // Zero until the first picture tells it.
        QSize size;
        std::chrono::milliseconds duration{0};
        std::chrono::milliseconds position{0};
        bool playing = false;
        // Played to its end; a new play starts over.
        bool completed = false;
        // The video turned out unplayable after it opened (a broken stream, a lost source).
        bool failed = false;
    };

    virtual ~VideoPlayer() = default;

    // Opens the video; raises when it cannot be played.
    virtual QCoro::Task<> initialize() = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> seek(std::chrono::milliseconds position) = 0;
    // Stops and lets the video go; the player is done.
    virtual void dispose() = 0;

    virtual const Status &status() const = 0;
    // The picture on show; null before the first one.
    virtual QImage frame() const = 0;

    // Told of every change of the status or the picture.
    std::function<void()> onChanged;
};

// What the video player plug-in publishes: a player for a source, which is a
// web address when it begins with "http", else the path of a local file.
class VideoPlayers {
public:
    virtual ~VideoPlayers() = default;
    virtual std::unique_ptr<VideoPlayer> create(const QString &source) = 0;
};
