#pragma once

#include "platform/audio_player.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

typedef struct _GstElement GstElement;
class GstBusRelay;

// The audio player over a GStreamer playbin. On PulseAudio its stream carries
// the media role of its context ("phone" for the ring and ringback, "event"
// for notifications, "music" otherwise), so that the sound server can route,
// duck or cork it like other applications' sounds.
class GstAudioPlayer final : public QObject, public AudioPlayer {
    Q_OBJECT
public:
    explicit GstAudioPlayer(QString assetFolder);
    ~GstAudioPlayer() override;

    QCoro::Task<> setSourceAsset(QString asset) override;
    QCoro::Task<> setSourceFile(QString path) override;
    QCoro::Task<> setReleaseMode(ReleaseMode mode) override;
    QCoro::Task<> setContext(Context context) override;
    QCoro::Task<> resume() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> seek(std::chrono::milliseconds position) override;
    QCoro::Task<> setPlaybackRate(double rate) override;
    QCoro::Task<> dispose() override;

    // The PulseAudio media role of a context.
    static const char *mediaRole(Context context);

private:
    void _setSource(const QString &path);
    void _tearDown();
    void _setState(State state);
    void _onPrerolled();
    void _reportDuration();
    void _onEnd();
    void _onError(const QString &message);
    void _applyPlacement(std::chrono::milliseconds position);
    std::optional<std::chrono::milliseconds> _query(bool duration) const;
    void _reportPosition();

    QString _assetFolder;
    QString _file;
    GstElement *_pipeline = nullptr;
    std::unique_ptr<GstBusRelay> _bus;
    ReleaseMode _mode = ReleaseMode::release;
    Context _context = Context::media;
    double _rate = 1.0;
    // A seek asked for before the pipeline could take it.
    std::optional<std::chrono::milliseconds> _pendingSeek;
    bool _prerolled = false;
    State _state = State::stopped;
    std::optional<std::chrono::milliseconds> _duration;
    QTimer _positionTimer;
};

// The plug-in's facility: players over GStreamer.
class GstAudioPlayers final : public AudioPlayers {
public:
    std::unique_ptr<AudioPlayer> create(const QString &assetFolder) override;
};
