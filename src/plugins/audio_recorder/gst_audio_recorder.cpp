/*
 * Records from a capture source into an audio file, through a pipeline written out as text and
 * parsed by GStreamer. The pipeline exists from start until stop, cancel or dispose, and its
 * presence is what tells whether a recording runs. Levels come off the bus to the amplitude
 * listener; stop waits on the same relay for the end of the stream, so that the file is finished
 * before its path is returned.
 */
#include "gst_audio_recorder.h"

#include "gst_bus_relay.h"

#include <QCoroSignal>
#include <QFileInfo>

#include <gst/gst.h>

#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

bool elementExists(const char *name) {
    GstElementFactory *factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

// The level of a meter's message in dBFS, from its first channel.
double firstChannelLevel(const GstStructure *meter) {
    // The level element posts one RMS value per channel; a message without any counts as silence,
    // minus infinity dBFS.
    const GValue *list = gst_structure_get_value(meter, "rms");
    if (!list)
        return -INFINITY;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto *values = static_cast<GValueArray *>(g_value_get_boxed(list));
    if (!values || values->n_values == 0)
        return -INFINITY;
    return g_value_get_double(g_value_array_get_nth(values, 0));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

QString defaultSource() {
    return elementExists("pulsesrc") ? QStringLiteral("pulsesrc") : QStringLiteral("autoaudiosrc");
}

QString encoderDescription(const AudioRecorder::Settings &settings) {
    if (settings.encoder == AudioRecorder::Encoder::aacLc)
        return QStringLiteral("voaacenc bitrate=%1 ! aacparse ! mp4mux").arg(settings.bitRate);
    // Opus runs at 48 kHz: the 44.1 kHz capture is resampled for it.
    return QStringLiteral("audioresample ! opusenc bitrate=%1 ! webmmux").arg(settings.bitRate);
}

} // namespace

GstAudioRecorder::GstAudioRecorder(QString source) : _source(std::move(source)) {
    // GStreamer must be initialised before defaultSource looks up elements.
    gst_init(nullptr, nullptr);
    if (_source.isEmpty())
        _source = defaultSource();
}

GstAudioRecorder::~GstAudioRecorder() { _tearDown(); }

QCoro::Task<bool> GstAudioRecorder::hasPermission() {
    // No consent store here: the microphone may be used when a source can be made.
    GError *error = nullptr;
    GstElement *probe = gst_parse_bin_from_description(_source.toUtf8().constData(), TRUE, &error);
    g_clear_error(&error);
    if (!probe)
        co_return false;
    gst_object_unref(probe);
    co_return true;
}

QCoro::Task<bool> GstAudioRecorder::isEncoderSupported(Encoder encoder) {
    if (encoder == Encoder::aacLc)
        co_return elementExists("voaacenc") && elementExists("mp4mux");
    co_return elementExists("opusenc") && elementExists("webmmux");
}

QCoro::Task<> GstAudioRecorder::start(Settings settings, QString path) {
    _tearDown();
    // The level element takes its interval in nanoseconds, so 100 * 1000 * 1000 gives ten levels a
    // second. With 44100 and 1 the caps read rate=44100,channels=1.
    const QString description =
        QStringLiteral("%1 ! audioconvert ! audioresample ! audio/x-raw,rate=%2,channels=%3 ! "
                       "level name=meter post-messages=true interval=%4 ! %5 ! filesink name=out")
            .arg(_source)
            .arg(settings.sampleRate)
            .arg(settings.channels)
            .arg(qint64(100) * 1000 * 1000)
            .arg(encoderDescription(settings));
    GError *error = nullptr;
    // The parser can return a partial pipeline along with an error, so both are checked. The text
    // is copied before g_clear_error frees it.
    _pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!_pipeline || error) {
        const std::string text = error ? error->message : "cannot build the recording pipeline";
        g_clear_error(&error);
        _tearDown();
        throw std::runtime_error(text);
    }
    // The path is set as a property, since spaces or quotes in it would be read as syntax within
    // the description. The lookup returns a new reference, released below.
    GstElement *out = gst_bin_get_by_name(GST_BIN(_pipeline), "out");
    g_object_set(out, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(out);
    _path = path;
    // The meter's levels, the end of the stream and errors.
    _bus = std::make_unique<GstBusRelay>(_pipeline, GST_MESSAGE_ELEMENT);
    // _amplitude is read at each message, so a listener may subscribe before or during a
    // recording.
    QObject::connect(_bus.get(), &GstBusRelay::received, _bus.get(), [this](GstMessage *message) {
        const GstStructure *structure = gst_message_get_structure(message);
        if (_amplitude && structure && gst_structure_has_name(structure, "level"))
            _amplitude(firstChannelLevel(structure));
    });
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        _tearDown();
        throw std::runtime_error("cannot start recording");
    }
    co_return;
}

QCoro::Task<> GstAudioRecorder::pause() {
    if (_pipeline)
        gst_element_set_state(_pipeline, GST_STATE_PAUSED);
    co_return;
}

QCoro::Task<> GstAudioRecorder::resume() {
    if (_pipeline)
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    co_return;
}

QCoro::Task<std::optional<QString>> GstAudioRecorder::stop() {
    if (!_pipeline)
        co_return std::nullopt;
    // Playing again so the end of the stream can pass through a paused pipeline.
    gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    // The end of the stream lets the muxer write what closes the file; an ordinary MP4 cut off
    // before it lacks its index.
    gst_element_send_event(_pipeline, gst_event_new_eos());
    // Waits at most five seconds. No outcome means the time ran out, and a non-empty one carries
    // an error; both give nullopt, as does a missing file.
    const auto outcome = co_await qCoro(_bus.get(), &GstBusRelay::ended, 5s);
    _tearDown();
    if (!outcome || !outcome->isEmpty() || !QFileInfo::exists(_path))
        co_return std::nullopt;
    const QString path = _path;
    co_return path;
}

QCoro::Task<> GstAudioRecorder::cancel() {
    _tearDown();
    co_return;
}

// True during a pause as well, since the pipeline stays.
QCoro::Task<bool> GstAudioRecorder::isRecording() { co_return _pipeline != nullptr; }

void GstAudioRecorder::subscribeAmplitude(int, AmplitudeListener listener) {
    // The meter's interval is set with the pipeline (100 ms).
    _amplitude = std::move(listener);
}

void GstAudioRecorder::dispose() { _tearDown(); }

// Does nothing without a pipeline, so start and the destructor can call it in any state. The NULL
// state comes first because GStreamer requires it before an element is freed.
void GstAudioRecorder::_tearDown() {
    if (!_pipeline)
        return;
    gst_element_set_state(_pipeline, GST_STATE_NULL);
    _bus.reset();
    gst_object_unref(_pipeline);
    _pipeline = nullptr;
}
