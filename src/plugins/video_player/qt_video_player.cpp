#include "qt_video_player.h"

#include <QCoroSignal>
#include <QVideoFrame>

#include <algorithm>
#include <stdexcept>

using namespace std::chrono;

namespace {

// How long opening may take: a published source answers at once, a large
// file is probed in a moment.
constexpr auto openLimit = 30s;

// A BT.601 pixel of video range (luma 16..235), as video streams carry it.
QRgb yuvPixel(int y, int u, int v) {
    const int c = 298 * (y - 16) + 128;
    const int d = u - 128;
    const int e = v - 128;
    const auto clamp = [](int value) { return std::clamp(value >> 8, 0, 255); };
    return qRgb(clamp(c + 409 * e), clamp(c - 100 * d - 208 * e), clamp(c + 516 * d));
}

// The picture of a frame converted on the CPU. Qt's own conversion goes through the GPU where the platform has
// OpenGL, and on X11 over Mesa that stops the player's stream; the formats the sink receives from GStreamer are
// converted here, anything else by Qt.
QImage framePicture(QVideoFrame frame) {
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return {};
    const int width = frame.width();
    const int height = frame.height();
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    QImage picture;
    if (const QImage::Format rgb = QVideoFrameFormat::imageFormatFromPixelFormat(format); rgb != QImage::Format_Invalid) {
        picture = QImage(frame.bits(0), width, height, frame.bytesPerLine(0), rgb).copy();
    } else if (format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12 ||
               format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21) {
        picture = QImage(width, height, QImage::Format_RGB32);
        const bool planar = format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12;
        const bool swapped = format == QVideoFrameFormat::Format_YV12 || format == QVideoFrameFormat::Format_NV21;
        for (int row = 0; row < height; ++row) {
            const uchar *luma = frame.bits(0) + row * frame.bytesPerLine(0);
            auto *out = reinterpret_cast<QRgb *>(picture.scanLine(row));
            const uchar *first = frame.bits(1) + (row / 2) * frame.bytesPerLine(1);
            const uchar *second = planar ? frame.bits(2) + (row / 2) * frame.bytesPerLine(2) : nullptr;
            for (int column = 0; column < width; ++column) {
                const int half = column / 2;
                int u = planar ? first[half] : first[2 * half];
                int v = planar ? second[half] : first[2 * half + 1];
                if (swapped)
                    std::swap(u, v);
                out[column] = yuvPixel(luma[column], u, v);
            }
        }
    }
    frame.unmap();
    return picture.isNull() ? frame.toImage() : picture;
}

} // namespace

QtVideoPlayer::QtVideoPlayer(QUrl source) : _source(std::move(source)), _player(std::make_unique<QMediaPlayer>()) {
    _player->setAudioOutput(&_audio);
    _player->setVideoOutput(&_sink);
    connect(&_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        _frame = framePicture(frame);
        if (!_frame.isNull())
            _status.size = _frame.size();
        _changed();
    });
    connect(_player.get(), &QMediaPlayer::durationChanged, this, [this](qint64 length) {
        _status.duration = milliseconds(length);
        _changed();
    });
    connect(_player.get(), &QMediaPlayer::positionChanged, this, [this](qint64 at) {
        _status.position = milliseconds(at);
        _changed();
    });
    connect(_player.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        _status.playing = state == QMediaPlayer::PlayingState;
        _changed();
    });
    connect(_player.get(), &QMediaPlayer::mediaStatusChanged, this, &QtVideoPlayer::_onMediaStatus);
    connect(_player.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &message) {
        _error = message;
        _status.playing = false;
        _changed();
    });
}

QtVideoPlayer::~QtVideoPlayer() { dispose(); }

QCoro::Task<> QtVideoPlayer::initialize() {
    if (_disposed)
        throw std::runtime_error("the video player was disposed");
    _player->setSource(_source);
    auto opened = [this] {
        const auto status = _player->mediaStatus();
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
               status == QMediaPlayer::BufferingMedia;
    };
    const auto deadline = steady_clock::now() + openLimit;
    while (!opened() && _error.isEmpty() && _player->mediaStatus() != QMediaPlayer::InvalidMedia) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= 0ms || !co_await qCoro(this, &QtVideoPlayer::openingMoved, left))
            throw std::runtime_error("the video did not open in time");
        if (_disposed)
            throw std::runtime_error("the video player was disposed");
    }
    if (!opened())
        throw std::runtime_error(("cannot play the video: " + _error).toStdString());
    _status.initialized = true;
    _status.duration = milliseconds(_player->duration());
    _changed();
}

QCoro::Task<> QtVideoPlayer::play() {
    if (_disposed || !_status.initialized)
        co_return;
    _status.completed = false;
    _player->play();
}

QCoro::Task<> QtVideoPlayer::pause() {
    if (!_disposed)
        _player->pause();
    co_return;
}

QCoro::Task<> QtVideoPlayer::seek(milliseconds position) {
    if (_disposed)
        co_return;
    _status.completed = false;
    _player->setPosition(std::max<qint64>(0, position.count()));
    co_return;
}

void QtVideoPlayer::dispose() {
    if (_disposed)
        return;
    _disposed = true;
    onChanged = nullptr;
    // Stopping waits seconds for the pipeline to fill again from the start, and the loopback media server that
    // would fill it answers on this thread: destroying the player takes its pipeline down without that wait.
    _player.reset();
    Q_EMIT openingMoved();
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
    Q_EMIT openingMoved();
}

void QtVideoPlayer::_changed() {
    if (onChanged)
        onChanged();
}

std::unique_ptr<VideoPlayer> QtVideoPlayers::create(const QString &source) {
    const QUrl address = source.startsWith(QLatin1String("http")) ? QUrl(source) : QUrl::fromLocalFile(source);
    return std::make_unique<QtVideoPlayer>(address);
}
