#pragma once

#include "platform/video_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>
#include <QVideoSink>

#include <memory>

// The video player over Qt Multimedia (its GStreamer backend): pictures come
// from a video sink as images, the sound goes to the default output.
class QtVideoPlayer final : public QObject, public VideoPlayer {
    Q_OBJECT
public:
    explicit QtVideoPlayer(QUrl source);
    ~QtVideoPlayer() override;

    QCoro::Task<> initialize() override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(std::chrono::milliseconds position) override;
    void dispose() override;

    const Status &status() const override { return _status; }
    QImage frame() const override { return _frame; }

Q_SIGNALS:
    // A change of the media's status, or the player disposed: what opening waits for.
    void openingMoved();

private:
    void _changed();
    void _onMediaStatus(QMediaPlayer::MediaStatus status);

    QUrl _source;
    std::unique_ptr<QMediaPlayer> _player;
    QAudioOutput _audio;
    QVideoSink _sink;
    Status _status;
    QImage _frame;
    QString _error;
    bool _disposed = false;
};

// The plug-in's facility: players over Qt Multimedia.
class QtVideoPlayers final : public VideoPlayers {
public:
    std::unique_ptr<VideoPlayer> create(const QString &source) override;
};
