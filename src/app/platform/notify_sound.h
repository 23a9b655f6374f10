#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// Plays one sound file at a time.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> play(QString file) = 0;
};

// The application's own notification sounds ("crystal", "drop", "echo",
// "chime"), played by one player for the whole process.
class NotifySound {
public:
    static NotifySound &instance();

    // Set by the host: makes the player at the first play, and finds an
    // application asset's file. Without them nothing plays.
    std::function<std::unique_ptr<SoundPlayer>()> makePlayer;
    std::function<QString(const QString &relative)> assetPath;

    // Stops what plays and plays the named sound; any other name does
    // nothing. Never fails: a failure is logged.
    QCoro::Task<> play(QString name);

private:
    std::unique_ptr<SoundPlayer> _player;
};
