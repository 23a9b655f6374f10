/*
 * Plays one sound file at a time through a playbin pipeline that resume builds and that a stop, an
 * unlooped end, an error or a new source closes. The file's path outlives the pipeline, so a later
 * resume can build another. Pipeline messages come back through the bus relay to _onPrerolled,
 * _onEnd, _onError or a fresh duration report. Seeks and speeds asked for before preroll are kept
 * until the pipeline reports itself ready.
 */
#include "gst_audio_player.h"

#include "gst_bus_relay.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <gst/gst.h>

#include <stdexcept>

using namespace std::chrono;

namespace {

constexpr auto positionInterval = 200ms;

// Gives a PulseAudio stream made inside the player the media role.
void onElementSetup(GstElement *, GstElement *element, gpointer role) {
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "pulsesink") != 0)
        return;
    // buffer-time counts microseconds, so 500000 is half a second; the gint64 cast matters because
    // g_object_set reads the argument at the property's own width.
    GstStructure *properties = gst_structure_new("props", "media.role", G_TYPE_STRING, static_cast<const char *>(role),
                                                 nullptr);
    // Sounds, not speech: a deeper buffer keeps them whole on a busy machine.
    g_object_set(element, "stream-properties", properties, "buffer-time", gint64(500000), nullptr);
    gst_structure_free(properties);
}

} // namespace

GstAudioPlayer::GstAudioPlayer(QString assetFolder) : _assetFolder(std::move(assetFolder)) {
    gst_init(nullptr, nullptr);
    _positionTimer.setInterval(positionInterval);
    connect(&_positionTimer, &QTimer::timeout, this, &GstAudioPlayer::_reportPosition);
}

GstAudioPlayer::~GstAudioPlayer() { _tearDown(); }

// The results are string literals, so resume can hand the pointer to a signal handler that runs
// later.
const char *GstAudioPlayer::mediaRole(Context context) {
    switch (context) {
    case Context::ring:
    case Context::ringback: return "phone";
    case Context::notification: return "event";
    case Context::media: break;
    }
    return "music";
}

QCoro::Task<> GstAudioPlayer::setSourceAsset(QString asset) {
    // Names are relative to the asset folder's "assets/"; none climbs out of it.
    const QString relative = QDir::cleanPath(asset);
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1String("..")))
        throw std::runtime_error("not an asset name: " + asset.toStdString());
    _setSource(QDir(_assetFolder).filePath(QStringLiteral("assets/") + relative));
    co_return;
}

QCoro::Task<> GstAudioPlayer::setSourceFile(QString path) {
    _setSource(path);
    co_return;
}

void GstAudioPlayer::_setSource(const QString &path) {
    if (_state == State::disposed)
        return;
    // Checked before the teardown, so a missing file throws and leaves the present sound playing.
    if (!QFileInfo(path).isFile())
        throw std::runtime_error("no such sound file: " + path.toStdString());
    _tearDown();
    _duration.reset();
    _file = QFileInfo(path).absoluteFilePath();
    _setState(State::stopped);
}

// The mode is read when the stream ends, so a change during play counts from the next end.
QCoro::Task<> GstAudioPlayer::setReleaseMode(ReleaseMode mode) {
    _mode = mode;
    co_return;
}

QCoro::Task<> GstAudioPlayer::setContext(Context context) {
    // A stream's role is fixed when it opens: the next stream carries it.
    if (context != _context && _state != State::playing && _state != State::paused)
        _tearDown();
    _context = context;
    co_return;
}

QCoro::Task<> GstAudioPlayer::resume() {
    if (_state == State::disposed || _file.isEmpty())
        co_return;
    if (!_pipeline) {
        _pipeline = gst_element_factory_make("playbin", nullptr);
        if (!_pipeline)
            throw std::runtime_error("GStreamer has no playbin");
        // Audio only: no video window even for a file that holds pictures.
        g_object_set(_pipeline, "uri", QUrl::fromLocalFile(_file).toEncoded().constData(), "flags", 0x2 /* audio */,
                     nullptr);
        // Other speeds keep the pitch.
        if (GstElement *tempo = gst_element_factory_make("scaletempo", nullptr))
            g_object_set(_pipeline, "audio-filter", tempo, nullptr);
        // Connected before the first state change, since playbin makes its sink while it starts
        // up.
        g_signal_connect(_pipeline, "element-setup", G_CALLBACK(onElementSetup),
                         const_cast<char *>(mediaRole(_context)));
        // Preroll done, the end of the stream, changes of the duration and errors.
        _bus = std::make_unique<GstBusRelay>(
            _pipeline, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_DURATION_CHANGED));
        connect(_bus.get(), &GstBusRelay::received, this, [this](GstMessage *message) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE) {
                _onPrerolled();
                return;
            }
            _duration.reset();
            _reportDuration();
        });
        connect(_bus.get(), &GstBusRelay::ended, this, [this](const QString &error) {
            if (error.isEmpty())
                _onEnd();
            else
                _onError(error);
        });
        _prerolled = false;
    }
    // Success here may just mean that start-up has begun; later failures arrive over the bus.
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        _tearDown();
        throw std::runtime_error("cannot play " + _file.toStdString());
    }
    _positionTimer.start();
    _setState(State::playing);
}

// A last position goes out after the timer stops, so listeners hold the place where the sound
// rests.
QCoro::Task<> GstAudioPlayer::pause() {
    if (_pipeline && _state == State::playing) {
        gst_element_set_state(_pipeline, GST_STATE_PAUSED);
        _positionTimer.stop();
        _reportPosition();
        _setState(State::paused);
    }
    co_return;
}

QCoro::Task<> GstAudioPlayer::stop() {
    if (_state == State::disposed)
        co_return;
    // The stream closes; the source stays for the next resume.
    _tearDown();
    _pendingSeek.reset();
    if (_state != State::stopped) {
        if (onPosition)
            onPosition(0ms);
        _setState(State::stopped);
    }
}

// Before preroll the latest request waits in _pendingSeek. Listeners hear the clamped position at
// once in both cases: seek(-500ms) reports 0.
QCoro::Task<> GstAudioPlayer::seek(milliseconds position) {
    if (_state == State::disposed)
        co_return;
    position = std::max(position, 0ms);
    if (_pipeline && _prerolled)
        _applyPlacement(position);
    else
        _pendingSeek = position;
    if (onPosition)
        onPosition(position);
}

QCoro::Task<> GstAudioPlayer::setPlaybackRate(double rate) {
    if (rate <= 0)
        throw std::invalid_argument("the playback rate must be above zero");
    _rate = rate;
    // In GStreamer the speed is part of a seek, so a running stream is sought to its own present
    // position. Before preroll, storing the rate is enough, as _onPrerolled applies it.
    if (_pipeline && _prerolled)
        _applyPlacement(_query(false).value_or(0ms));
    co_return;
}

QCoro::Task<> GstAudioPlayer::dispose() {
    _tearDown();
    _file.clear();
    _setState(State::disposed);
    co_return;
}

// Needs a prerolled pipeline. FLUSH drops sound already queued, so the jump is heard at once, and
// ACCURATE asks for the exact place; 1500 ms goes in as 1500000000 ns.
void GstAudioPlayer::_applyPlacement(milliseconds position) {
    // One flushing seek sets both the place and the speed.
    gst_element_seek(_pipeline, _rate, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                     GST_SEEK_TYPE_SET, gint64(duration_cast<nanoseconds>(position).count()), GST_SEEK_TYPE_NONE,
                     GST_CLOCK_TIME_NONE);
}

// Gives nothing when there is no pipeline, the query fails or the value is negative. Fractions of
// a millisecond are cut off.
std::optional<milliseconds> GstAudioPlayer::_query(bool duration) const {
    if (!_pipeline)
        return std::nullopt;
    gint64 value = 0;
    const bool known = duration ? gst_element_query_duration(_pipeline, GST_FORMAT_TIME, &value)
                                : gst_element_query_position(_pipeline, GST_FORMAT_TIME, &value);
    if (!known || value < 0)
        return std::nullopt;
    return duration_cast<milliseconds>(nanoseconds(value));
}

void GstAudioPlayer::_onPrerolled() {
    if (!_pipeline)
        return;
    // A flushing seek makes the pipeline preroll again and post another ASYNC_DONE. Without this
    // flag, a rate other than 1 would send the stream back to zero over and over.
    const bool first = !_prerolled;
    _prerolled = true;
    if (first && (_pendingSeek || _rate != 1.0)) {
        _applyPlacement(_pendingSeek.value_or(0ms));
        _pendingSeek.reset();
    }
    _reportDuration();
}

// The cached value keeps a duration from being reported twice; it outlives a stop and is forgotten
// on a new source or a duration change.
void GstAudioPlayer::_reportDuration() {
    if (_duration)
        return;
    _duration = _query(true);
    if (_duration && onDuration)
        onDuration(*_duration);
}

void GstAudioPlayer::_onEnd() {
    if (!_pipeline)
        return;
    // Looping seeks the live pipeline back to zero: the state stays playing and onComplete is not
    // called.
    if (_mode == ReleaseMode::loop) {
        _applyPlacement(0ms);
        return;
    }
    // The stream closes; a later resume plays the source from its start.
    _tearDown();
    _positionTimer.stop();
    if (onPosition)
        onPosition(0ms);
    _setState(State::completed);
    if (onComplete)
        onComplete();
}

// The text goes to the log; listeners see a change to stopped, without onComplete.
void GstAudioPlayer::_onError(const QString &message) {
    qWarning().noquote() << "audio player:" << _file << message;
    _tearDown();
    _setState(State::stopped);
}

void GstAudioPlayer::_reportPosition() {
    if (const auto position = _query(false); position && onPosition)
        onPosition(*position);
}

// The field changes before the callback, so a listener that calls back in meets the new state. A
// repeated state is not reported.
void GstAudioPlayer::_setState(State state) {
    if (state == _state)
        return;
    _state = state;
    if (onState)
        onState(state);
}

// Leaves _state, _file, _pendingSeek and _duration to the callers, and may run with no pipeline.
// GStreamer requires the NULL state before the last reference goes.
void GstAudioPlayer::_tearDown() {
    _positionTimer.stop();
    _prerolled = false;
    if (!_pipeline)
        return;
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    _bus.reset();
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
}

std::unique_ptr<AudioPlayer> GstAudioPlayers::create(const QString &assetFolder) {
    return std::make_unique<GstAudioPlayer>(assetFolder);
}
