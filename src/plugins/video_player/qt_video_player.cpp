#include "qt_video_player.h"

#include <QCoroSignal>
#include <QVideoFrame>

#include <stdexcept>

using namespace std::chrono;

namespace {

// How long opening may take: a published source answers at once, a large
// file is probed in a moment.
constexpr auto openLimit = 30s;

} // namespace

QtVideoPlayer::QtVideoPlayer(QUrl source) : _source(std::move(source)) {
    _player.setAudioOutput(&_audio);
    _player.setVideoOutput(&_sink);
    connect(&_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        _frame = frame.toImage();
        if (!_frame.isNull())
            _status.size = _frame.size();
        _changed();
    });
    connect(&_player, &QMediaPlayer::durationChanged, this, [this](qint64 length) {
        _status.duration = milliseconds(length);
        _changed();
    });
    connect(&_player, &QMediaPlayer::positionChanged, this, [this](qint64 at) {
        _status.position = milliseconds(at);
        _changed();
    });
    connect(&_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        _status.playing = state == QMediaPlayer::PlayingState;
        _changed();
    });
    connect(&_player, &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayer::_onMediaStatus);
    connect(&_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &message) {
        _error = message;
        _status.playing = false;
        _changed();
    });
}

QtVideoPlayer::~QtVideoPlayer() { dispose(); }

QCoro::Task<> QtVideoPlayer::initialize() {
    if (_disposed)
        throw std::runtime_error("the video player was disposed");
    _player.setSource(_source);
    auto opened = [this] {
        const auto status = _player.mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
               status == QMediaPlayer::BufferingMedia;
    };
    const auto deadline = steady_clock::now() + openLimit;
    while (!opened() && _error.isEmpty() && _player.mediaStatus() != QMediaPlayer::InvalidMedia) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= 0ms || !co_await qCoro(&_player, &QMediaPlayer::mediaStatusChanged, left))
            throw std::runtime_error("the video did not open in time");
    }
    if (!opened())
        throw std::runtime_error(("cannot play the video: " + _error).toStdString());
    _status.initialized = true;
    _status.duration = milliseconds(_player.duration());
    _changed();
}

QCoro::Task<> QtVideoPlayer::play() {
    if (_disposed || !_status.initialized)
        co_return;
    _status.completed = false;
    _player.play();
}

QCoro::Task<> QtVideoPlayer::pause() {
    if (!_disposed)
        _player.pause();
    co_return;
}

QCoro::Task<> QtVideoPlayer::seek(milliseconds position) {
    if (_disposed)
        co_return;
    _status.completed = false;
    _player.setPosition(std::max<qint64>(0, position.count()));
    co_return;
}

void QtVideoPlayer::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    onChanged = nullptr;
    _player.stop();
    _player.setSource(QUrl());
}

void QtVideoPlayer::_onMediaStatus(QMediaPlayer::MediaStatus status) {
    // Only the media itself failing counts: an audio output that is refused falls back to the next one.
    if (status == QMediaPlayer::InvalidMedia)
        _status.failed = true;
    if (status == QMediaPlayer::EndOfMedia) {
        _status.completed = true;
        _status.playing = false;
        _status.position = _status.duration;
    }
    _changed();
}

void QtVideoPlayer::_changed() {
    if (onChanged)
        onChanged();
}

std::unique_ptr<VideoPlayer> QtVideoPlayers::create(const QString &source) {
    const QUrl address = source.startsWith(QLatin1String("http")) ? QUrl(source) : QUrl::fromLocalFile(source);
    return std::make_unique<QtVideoPlayer>(address);
}
