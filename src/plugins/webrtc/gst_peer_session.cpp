#include "gst_peer_session.h"

#include "gst_audio_output.h"
#include "gst_camera.h"
#include "gst_devices.h"
#include "gst_microphone.h"
#include "gst_pending_stops.h"
#include "gst_support.h"
#include "api/json.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>
#include <openssl/crypto.h>

#include <QDebug>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QUrl>
#include <QtConcurrent>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace {

// The sessions' DTLS elements use OpenSSL on GStreamer's threads, which
// outlive main() (its pool keeps idle threads, and a session's threads may
// still be ending as the process exits). OpenSSL's clean-up at exit would
// free what those threads still hold, and a thread that ends after it loses
// its own state. Only the first initialisation of the process decides
// whether that clean-up runs, so the decision is made as the program loads,
// before any other code of the process uses OpenSSL.
[[maybe_unused]] const bool openSslKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

constexpr auto closeWatchdog = std::chrono::seconds(10);
// How long a closing session waits for the other end to acknowledge the
// closing of the control channel (10-200 ms on an idle loopback, seconds
// on a saturated machine).
constexpr auto controlDrainLimit = std::chrono::seconds(5);
constexpr int opusPayload = 111;
constexpr int vp8Payload = 96;

// Logs a stop that the watchdog gave up waiting for.
void warnUnlessInTime(bool inTime) {
    if (!inTime)
        qWarning() << "call: the media engine did not stop in time";
}

// Pushes a copy of a capture's buffer into the app source, stamped again in
// the source's own pipeline time.
void pushRestamped(GstElement *source, GstBuffer *buffer) {
    GstBuffer *copy = gst_buffer_copy(buffer);
    GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(copy) = GST_CLOCK_TIME_NONE;
    GstFlowReturn result = GST_FLOW_OK;
    g_signal_emit_by_name(source, "push-buffer", copy, &result);
    gst_buffer_unref(copy);
}

// "turn://user:password@host:port" for webrtcbin from one flattened entry.
std::optional<QString> turnUri(const Json &server) {
    const QString url = QString::fromStdString(server.value("urls", std::string()));
    const QString scheme = url.section(QLatin1Char(':'), 0, 0);
    if (scheme != QLatin1String("turn") && scheme != QLatin1String("turns"))
        return std::nullopt;
    QString hostPort = url.mid(scheme.size() + 1);
    const bool tcp = hostPort.contains(QLatin1String("transport=tcp"));
    hostPort = hostPort.section(QLatin1Char('?'), 0, 0);
    const auto user = QString::fromStdString(server.value("username", std::string()));
    const auto credential = QString::fromStdString(server.value("credential", std::string()));
    QString uri = QStringLiteral("%1://%2:%3@%4")
                      .arg(scheme, QString::fromLatin1(QUrl::toPercentEncoding(user)),
                           QString::fromLatin1(QUrl::toPercentEncoding(credential)), hostPort);
    if (tcp)
        uri += QLatin1String("?transport=tcp");
    return uri;
}

// The statistics that the call reads: the selected pair's route and the
// bytes of the RTP streams. This engine keeps no round trip on the pair: the
// far end's receiver reports give it instead (the longest of the streams').
PeerStats readStats(const GstStructure *reply, PeerStats result) {
    QHash<QString, const GstStructure *> byId;
    QString pairId;
    std::optional<double> roundTrip;
    const int fields = gst_structure_n_fields(reply);
    for (int i = 0; i < fields; ++i) {
        const GValue *value = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
        if (!GST_VALUE_HOLDS_STRUCTURE(value))
            continue;
        const GstStructure *report = gst_value_get_structure(value);
        if (const char *id = gst_structure_get_string(report, "id"))
            byId.insert(QString::fromUtf8(id), report);
        GstWebRTCStatsType type = GST_WEBRTC_STATS_CODEC;
        if (!gst_structure_get(report, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
            continue;
        guint64 bytes = 0;
        if (type == GST_WEBRTC_STATS_OUTBOUND_RTP && gst_structure_get_uint64(report, "bytes-sent", &bytes))
            result.bytesSent += static_cast<qint64>(bytes);
        if (type == GST_WEBRTC_STATS_INBOUND_RTP && gst_structure_get_uint64(report, "bytes-received", &bytes))
            result.bytesReceived += static_cast<qint64>(bytes);
        double seconds = 0;
        if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP && gst_structure_get_double(report, "round-trip-time", &seconds))
            roundTrip = std::max(roundTrip.value_or(0), seconds);
        if (type == GST_WEBRTC_STATS_TRANSPORT) {
            if (const char *pair = gst_structure_get_string(report, "selected-candidate-pair-id"))
                pairId = QString::fromUtf8(pair);
        }
    }
    const GstStructure *pair = byId.value(pairId);
    if (!pair)
        return result;
    auto candidateOf = [&](const char *field) -> const GstStructure * {
        const char *id = gst_structure_get_string(pair, field);
        return id ? byId.value(QString::fromUtf8(id)) : nullptr;
    };
    const GstStructure *local = candidateOf("local-candidate-id");
    if (!local)
        return result;
    const GstStructure *remote = candidateOf("remote-candidate-id");
    auto typeOf = [](const GstStructure *candidate) -> std::optional<QString> {
        const char *type = candidate ? gst_structure_get_string(candidate, "candidate-type") : nullptr;
        return type ? std::optional(QString::fromUtf8(type)) : std::nullopt;
    };
    CallPath path;
    path.kind = CallPath::kindOf(typeOf(local), typeOf(remote));
    const char *protocol = gst_structure_get_string(local, "protocol");
    path.protocol = protocol ? QString::fromUtf8(protocol).toLower() : QStringLiteral("udp");
    if (roundTrip)
        path.rttMs = int(std::lround(*roundTrip * 1000));
    result.path = path;
    return result;
}

// Waits, until the deadline, for the channel to satisfy the condition.
template <typename Condition>
bool waitForChannel(GstWebRTCDataChannel *channel, std::chrono::steady_clock::time_point deadline,
                    Condition condition) {
    for (;;) {
        guint64 buffered = 0;
        GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
        g_object_get(channel, "buffered-amount", &buffered, "ready-state", &state, nullptr);
        if (condition(buffered, state))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The closing handshake of the control channel. A reset of the channel
// makes the receiving end drop what it has received but not yet handed on
// (its SCTP decoder flushes its queue), so the closing end sends a mark
// after everything else and resets only once the other end has answered
// it: the mark arrives after everything sent before it. Neither text ever
// reaches the session's owner.
const char *const closingMark = "velmora:closing";
const char *const closingAnswer = "velmora:closed";

// Whether the text belongs to the handshake; answers the other end's mark.
bool handshake(GObject *channel, const gchar *text) {
    if (g_strcmp0(text, closingMark) == 0) {
        gst_webrtc_data_channel_send_string(GST_WEBRTC_DATA_CHANNEL(channel), closingAnswer);
        return true;
    }
    return g_strcmp0(text, closingAnswer) == 0;
}

// A closing channel still answers the other end's mark (both may close at
// once) and notes the answer to its own.
void onClosingMessage(GObject *channel, gchar *text, gpointer answered) {
    if (handshake(channel, text) && g_strcmp0(text, closingAnswer) == 0)
        static_cast<std::atomic<bool> *>(answered)->store(true);
}

// Closes the channel the orderly way: the other end has answered the mark
// sent after everything else, so it has all of it, before the stream is
// reset; then waits until it has acknowledged the reset. Stopping the
// pipeline straight away drops what is on its way.
void closeChannel(GstWebRTCDataChannel *channel) {
    const auto deadline = std::chrono::steady_clock::now() + controlDrainLimit;
    auto *answered = new std::atomic<bool>(false);
    const gulong listening = g_signal_connect_data(
        channel, "on-message-string", G_CALLBACK(onClosingMessage), answered,
        [](gpointer flag, GClosure *) { delete static_cast<std::atomic<bool> *>(flag); }, GConnectFlags(0));
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(channel, "ready-state", &state, nullptr);
    const bool open = state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
    if (open)
        gst_webrtc_data_channel_send_string(channel, closingMark);
    const bool heard = open && waitForChannel(channel, deadline, [answered](guint64, GstWebRTCDataChannelState now) {
                           return answered->load() || now != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
                       });
    g_signal_handler_disconnect(channel, listening);
    g_object_get(channel, "ready-state", &state, nullptr);
    if (!heard || state != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
        return;
    gst_webrtc_data_channel_close(channel);
    waitForChannel(channel, deadline, [](guint64, GstWebRTCDataChannelState state) {
        return state == GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    });
}

class GstPeerSession final : public PeerSession {
public:
    GstPeerSession(const PeerConfig &config, PeerSessionEvents events, std::shared_ptr<GstPendingStops> stops);
    ~GstPeerSession() override;

    QFuture<SessionDescription> createOffer() override { return describe(true); }
    QFuture<SessionDescription> createAnswer() override { return describe(false); }
    QFuture<void> setLocalDescription(const SessionDescription &description) override {
        return setDescription("set-local-description", description);
    }
    QFuture<void> setRemoteDescription(const SessionDescription &description) override {
        return setDescription("set-remote-description", description);
    }
    void addIceCandidate(const IceCandidate &candidate) override;
    bool sendControl(const QString &text) override;
    void setCameraSending(bool sending) override { setValve("camvalve", !sending); }
    void setEncoderLimits(const VideoLimits &limits) override;
    void sendCamera(std::shared_ptr<CameraCapture> camera) override;
    void sendMicrophone(std::shared_ptr<MicrophoneCapture> microphone) override;
    QFuture<PeerStats> stats() override;
    QFuture<void> close() override;

private:
    QFuture<SessionDescription> describe(bool offer);
    QFuture<void> setDescription(const char *signal, const SessionDescription &description);
    void build();
    void addSendBranch(const QString &description);
    void setValve(const char *name, bool drop);
    GstElement *byName(const char *name) const { return gst_bin_get_by_name(GST_BIN(_pipeline), name); }
    void useChannel(GstWebRTCDataChannel *channel);

    // What the engine's own threads reach. It belongs to the pipeline, which
    // may outlast the session while it stops; `session` is cleared by close.
    struct StreamingState {
        std::mutex mutex;
        GstPeerSession *session = nullptr;
        QObject *context = nullptr;  // lives on the session's thread
        std::atomic<qint64> videoFrames = 0;
        std::atomic<qint64> audioBuffers = 0;
        // Where the sent microphone's sound goes in; it belongs to the pipeline.
        GstElement *microphoneSource = nullptr;

        // The newest decoded remote frame not yet handed to the session.
        std::mutex frameMutex;
        QImage latestFrame;
        bool framePending = false;

        // The sent camera's path, reached from the camera's streaming thread.
        // The elements belong to the pipeline, which outlives this state.
        std::mutex sendMutex;
        GstElement *cameraSource = nullptr;
        GstElement *cameraSize = nullptr;
        GstCaps *cameraCaps = nullptr;  // of the frames last pushed
        int maxHeight = 0;
        bool resize = true;

        ~StreamingState() {
            if (cameraCaps)
                gst_caps_unref(cameraCaps);
        }
    };
    // Runs the job on the session's thread, unless the session closed first.
    template <typename F>
    static void post(StreamingState *state, F &&job) {
        std::lock_guard lock(state->mutex);
        if (GstPeerSession *self = state->session)
            QMetaObject::invokeMethod(
                state->context, [self, job = std::forward<F>(job)] { job(*self); }, Qt::QueuedConnection);
    }

    static void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer self);
    static void onIceState(GObject *, GParamSpec *, gpointer self);
    static void onDataChannel(GstElement *, GObject *channel, gpointer self);
    static void onChannelOpen(GObject *, gpointer self);
    static void onChannelMessage(GObject *, gchar *text, gpointer self);
    static void onPadAdded(GstElement *, GstPad *pad, gpointer self);
    static void onDecodedPad(GstElement *, GstPad *pad, gpointer self);
    static GstPadProbeReturn countBuffer(GstPad *, GstPadProbeInfo *, gpointer counter);
    static GstFlowReturn onRemoteSample(GstElement *sink, gpointer self);
    static void pushCameraFrame(StreamingState *state, GstBuffer *buffer, GstCaps *caps);

    PeerSessionEvents _events;
    StreamingState *_state = nullptr;
    GstElement *_pipeline = nullptr;
    GstElement *_webrtc = nullptr;
    GstWebRTCDataChannel *_channel = nullptr;
    std::shared_ptr<GstCamera> _camera;  // the camera being sent
    std::shared_ptr<GstMicrophone> _microphone;  // the microphone being sent
    bool _channelOpen = false;  // the channel and its state belong to the session's thread
    bool _offered = false;
    std::shared_ptr<GstPendingStops> _stops;
    bool _closed = false;
};

GstPeerSession::GstPeerSession(const PeerConfig &config, PeerSessionEvents events, std::shared_ptr<GstPendingStops> stops)
    : _events(std::move(events)), _stops(std::move(stops)) {
    _pipeline = gst_pipeline_new(nullptr);
    _webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    if (!_webrtc) {
        gst_object_unref(_pipeline);
        throw std::runtime_error("webrtcbin is not installed");
    }
    gst_bin_add(GST_BIN(_pipeline), _webrtc);
    _stops->opened();
    _state = new StreamingState;
    _state->session = this;
    _state->context = new QObject;
    g_object_set_data_full(G_OBJECT(_pipeline), "velmora-streaming-state", _state,
                           [](gpointer state) { delete static_cast<StreamingState *>(state); });
    g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    if (config.relayOnly)
        g_object_set(_webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    bool stunSet = false;
    for (const Json &server : config.iceServers) {
        const QString url = QString::fromStdString(server.value("urls", std::string()));
        if (url.startsWith(QLatin1String("stun:")) && !stunSet && !config.relayOnly) {
            const QByteArray stun = (QLatin1String("stun://") + url.mid(5)).toUtf8();
            g_object_set(_webrtc, "stun-server", stun.constData(), nullptr);
            stunSet = true;
        } else if (const auto turn = turnUri(server)) {
            gboolean added = FALSE;
            const QByteArray uri = turn->toUtf8();
            g_signal_emit_by_name(_webrtc, "add-turn-server", uri.constData(), &added);
        }
    }
    g_signal_connect(_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), _state);
    g_signal_connect(_webrtc, "notify::ice-connection-state", G_CALLBACK(onIceState), _state);
    g_signal_connect(_webrtc, "on-data-channel", G_CALLBACK(onDataChannel), _state);
    g_signal_connect(_webrtc, "pad-added", G_CALLBACK(onPadAdded), _state);

    try {
        build();
    } catch (...) {
        delete _state->context;
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_pipeline);
        _stops->closing();
        _stops->stopped();
        _closed = true;
        throw;
    }
}

void GstPeerSession::build() {
    // The microphone, when one is sent, pushes its sound into micsrc, in a
    // format that the encoder takes as it is.
    addSendBranch(QStringLiteral("appsrc name=micsrc is-live=true format=time do-timestamp=true ! "
                                 "opusenc name=aenc ! rtpopuspay pt=%1 ! "
                                 "application/x-rtp,media=audio,encoding-name=OPUS,payload=%1 ! queue")
                      .arg(opusPayload));
    // The camera, when one is sent, pushes its frames into camsrc; the frame
    // rate and the picture size are limited before the encoder.
    addSendBranch(QStringLiteral("appsrc name=camsrc is-live=true format=time do-timestamp=true max-buffers=2 ! "
                                 "videoconvert ! videorate name=camrate drop-only=true ! videoscale ! "
                                 "capsfilter name=camsize ! valve name=camvalve drop=true ! vp8enc name=venc deadline=1 "
                                 "keyframe-max-dist=30 ! rtpvp8pay pt=%1 ! "
                                 "application/x-rtp,media=video,encoding-name=VP8,payload=%1 ! queue")
                      .arg(vp8Payload));
    _state->cameraSource = byName("camsrc");
    _state->cameraSize = byName("camsize");
    _state->microphoneSource = byName("micsrc");
    // The pipeline holds them; the state reaches them only while a capture
    // sends, which ends before the pipeline stops.
    gst_object_unref(_state->cameraSource);
    gst_object_unref(_state->cameraSize);
    gst_object_unref(_state->microphoneSource);
    for (GstElement *source : {_state->cameraSource, _state->microphoneSource})
        gst_util_set_object_arg(G_OBJECT(source), "leaky-type", "downstream");
    GstCaps *sound = gst_caps_from_string(GstMicrophone::sentCaps);
    g_object_set(_state->microphoneSource, "caps", sound, nullptr);
    gst_caps_unref(sound);
    // webrtcbin answers nothing in NULL: the channel and offers need READY.
    if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw std::runtime_error("the media pipeline does not start");
}

GstPeerSession::~GstPeerSession() {
    if (!_closed)
        close().waitForFinished();
}

void GstPeerSession::addSendBranch(const QString &description) {
    GError *error = nullptr;
    const QByteArray text = description.toUtf8();
    GstElement *branch = gst_parse_bin_from_description(text.constData(), TRUE, &error);
    if (!branch) {
        const QString message = QString::fromUtf8(error ? error->message : "unknown");
        g_clear_error(&error);
        throw std::runtime_error(("media source: " + message).toStdString());
    }
    gst_bin_add(GST_BIN(_pipeline), branch);
    if (!gst_element_link(branch, _webrtc))
        throw std::runtime_error("media source does not link");
}

void GstPeerSession::setValve(const char *name, bool drop) {
    if (GstElement *valve = byName(name)) {
        g_object_set(valve, "drop", drop ? TRUE : FALSE, nullptr);
        gst_object_unref(valve);
    }
}

void GstPeerSession::setEncoderLimits(const VideoLimits &limits) {
    if (_closed)
        return;
    if (GstElement *encoder = byName("venc")) {
        g_object_set(encoder, "target-bitrate", limits.maxKbps() * 1000, nullptr);
        gst_object_unref(encoder);
    }
    if (GstElement *rate = byName("camrate")) {
        g_object_set(rate, "max-rate", std::max(1, limits.fps()), nullptr);
        gst_object_unref(rate);
    }
    std::lock_guard lock(_state->sendMutex);
    _state->maxHeight = limits.height();
    _state->resize = true;
}

void GstPeerSession::sendCamera(std::shared_ptr<CameraCapture> camera) {
    if (_closed)
        return;
    auto next = std::dynamic_pointer_cast<GstCamera>(camera);
    if (next == _camera)
        return;
    if (_camera)
        _camera->removeSender(_state);
    _camera = std::move(next);
    if (_camera) {
        StreamingState *state = _state;
        _camera->addSender(state, [state](GstBuffer *buffer, GstCaps *caps) { pushCameraFrame(state, buffer, caps); });
    }
}

void GstPeerSession::sendMicrophone(std::shared_ptr<MicrophoneCapture> microphone) {
    if (_closed)
        return;
    auto next = std::dynamic_pointer_cast<GstMicrophone>(microphone);
    if (next == _microphone)
        return;
    if (_microphone)
        _microphone->removeSender(_state);
    _microphone = std::move(next);
    if (_microphone) {
        GstElement *source = _state->microphoneSource;
        _microphone->addSender(_state, [source](GstBuffer *buffer, GstCaps *) { pushRestamped(source, buffer); });
    }
}

// The size to send a picture at: scaled down by its short side to the
// height limit, in even numbers that every encoder takes.
static QSize sentSize(int width, int height, int maxHeight) {
    const int shortSide = std::min(width, height);
    if (maxHeight <= 0 || shortSide <= maxHeight)
        return {width, height};
    const double factor = double(shortSide) / maxHeight;
    const auto even = [](double value) { return std::max(2, int(value / 2 + 0.5) * 2); };
    return {even(width / factor), even(height / factor)};
}

void GstPeerSession::pushCameraFrame(StreamingState *state, GstBuffer *buffer, GstCaps *caps) {
    std::lock_guard lock(state->sendMutex);
    const bool newCaps = !state->cameraCaps || !gst_caps_is_equal(caps, state->cameraCaps);
    if (newCaps) {
        gst_caps_replace(&state->cameraCaps, caps);
        g_object_set(state->cameraSource, "caps", caps, nullptr);
    }
    GstVideoInfo info;
    if ((newCaps || state->resize) && gst_video_info_from_caps(&info, caps)) {
        state->resize = false;
        const QSize size = sentSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info), state->maxHeight);
        GstCaps *limit = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT,
                                             size.height(), nullptr);
        g_object_set(state->cameraSize, "caps", limit, nullptr);
        gst_caps_unref(limit);
    }
    pushRestamped(state->cameraSource, buffer);
}

QFuture<SessionDescription> GstPeerSession::describe(bool offer) {
    if (_closed)
        return QtFuture::makeExceptionalFuture<SessionDescription>(
            std::make_exception_ptr(std::logic_error("the session is closed")));
    if (offer && !_offered) {
        _offered = true;
        GstStructure *options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr);
        GstWebRTCDataChannel *channel = nullptr;
        g_signal_emit_by_name(_webrtc, "create-data-channel", "control", options, &channel);
        gst_structure_free(options);
        if (channel) {
            useChannel(channel);
            g_object_unref(channel);
        }
    }
    auto promise = std::make_shared<QPromise<SessionDescription>>();
    promise->start();
    auto future = promise->future();
    auto *holder = new std::shared_ptr<QPromise<SessionDescription>>(promise);
    GstPromise *gstPromise = gst_promise_new_with_change_func(
        [](GstPromise *done, gpointer data) {
            std::unique_ptr<std::shared_ptr<QPromise<SessionDescription>>> held(
                static_cast<std::shared_ptr<QPromise<SessionDescription>> *>(data));
            auto &target = **held;
            const GstStructure *reply = gst_promise_get_reply(done);
            GstWebRTCSessionDescription *description = nullptr;
            if (reply && gst_promise_wait(done) == GST_PROMISE_RESULT_REPLIED) {
                const char *field = gst_structure_has_field(reply, "offer") ? "offer" : "answer";
                gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
            }
            if (description) {
                gchar *text = gst_sdp_message_as_text(description->sdp);
                target.addResult(SessionDescription{
                    QString::fromLatin1(description->type == GST_WEBRTC_SDP_TYPE_OFFER ? "offer" : "answer"),
                    QString::fromUtf8(text)});
                g_free(text);
                gst_webrtc_session_description_free(description);
            } else {
                target.setException(std::make_exception_ptr(std::runtime_error("no session description")));
            }
            target.finish();
            gst_promise_unref(done);
        },
        holder, nullptr);
    g_signal_emit_by_name(_webrtc, offer ? "create-offer" : "create-answer", nullptr, gstPromise);
    return future;
}

QFuture<void> GstPeerSession::setDescription(const char *signal, const SessionDescription &description) {
    if (_closed)
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::logic_error("the session is closed")));
    GstSDPMessage *sdp = nullptr;
    gst_sdp_message_new(&sdp);
    const QByteArray text = description.sdp.toUtf8();
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), text.size(), sdp) !=
        GST_SDP_OK) {
        gst_sdp_message_free(sdp);
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("unreadable SDP")));
    }
    const auto type = description.type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    GstWebRTCSessionDescription *webrtcDescription = gst_webrtc_session_description_new(type, sdp);
    auto *promise = new QPromise<void>;
    promise->start();
    auto future = promise->future();
    GstPromise *gstPromise = gst_promise_new_with_change_func(
        [](GstPromise *done, gpointer data) {
            std::unique_ptr<QPromise<void>> target(static_cast<QPromise<void> *>(data));
            const GstStructure *reply = gst_promise_get_reply(done);
            GError *error = nullptr;
            if (reply)
                gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
            if (error) {
                target->setException(std::make_exception_ptr(std::runtime_error(error->message)));
                g_clear_error(&error);
            }
            target->finish();
            gst_promise_unref(done);
        },
        promise, nullptr);
    g_signal_emit_by_name(_webrtc, signal, webrtcDescription, gstPromise);
    gst_webrtc_session_description_free(webrtcDescription);
    return future;
}

void GstPeerSession::addIceCandidate(const IceCandidate &candidate) {
    if (_closed)
        return;
    // A text without the "candidate:" prefix would read as end-of-candidates.
    if (!candidate.candidate.startsWith(QLatin1String("candidate:")))
        return;
    const QByteArray text = candidate.candidate.toUtf8();
    g_signal_emit_by_name(_webrtc, "add-ice-candidate", static_cast<guint>(candidate.sdpMLineIndex), text.constData());
}

bool GstPeerSession::sendControl(const QString &text) {
    if (!_channel || !_channelOpen)
        return false;
    const QByteArray bytes = text.toUtf8();
    gst_webrtc_data_channel_send_string(_channel, bytes.constData());
    return true;
}

void GstPeerSession::useChannel(GstWebRTCDataChannel *channel) {
    if (_channel)
        return;
    _channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel));
    g_signal_connect(channel, "on-open", G_CALLBACK(onChannelOpen), _state);
    if (!g_object_get_data(G_OBJECT(channel), "velmora-listened"))
        g_signal_connect(channel, "on-message-string", G_CALLBACK(onChannelMessage), _state);
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    g_object_get(channel, "ready-state", &state, nullptr);
    if (state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
        onChannelOpen(G_OBJECT(channel), _state);
}

void GstPeerSession::onChannelOpen(GObject *, gpointer data) {
    post(static_cast<StreamingState *>(data), [](GstPeerSession &self) {
        if (!std::exchange(self._channelOpen, true) && self._events.onControlOpen)
            self._events.onControlOpen();
    });
}

void GstPeerSession::onChannelMessage(GObject *channel, gchar *text, gpointer data) {
    if (handshake(channel, text))
        return;
    post(static_cast<StreamingState *>(data), [message = QString::fromUtf8(text)](GstPeerSession &self) {
        if (self._events.onControlText)
            self._events.onControlText(message);
    });
}

void GstPeerSession::onDataChannel(GstElement *, GObject *channel, gpointer data) {
    gchar *label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    const bool control = g_strcmp0(label, "control") == 0;
    g_free(label);
    if (!control)
        return;
    // The peer's first messages may follow at once: listen before the
    // channel reaches the session on the Qt thread, or they are lost.
    g_signal_connect(channel, "on-message-string", G_CALLBACK(onChannelMessage), data);
    g_object_set_data(channel, "velmora-listened", GINT_TO_POINTER(1));
    g_object_ref(channel);
    post(static_cast<StreamingState *>(data), [channel](GstPeerSession &self) {
        self.useChannel(GST_WEBRTC_DATA_CHANNEL(channel));
        g_object_unref(channel);
    });
}

void GstPeerSession::onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data) {
    QString text = QString::fromUtf8(candidate);
    if (text.isEmpty())
        return;
    if (!text.startsWith(QLatin1String("candidate:")))
        text.prepend(QLatin1String("candidate:"));
    post(static_cast<StreamingState *>(data),
         [found = IceCandidate{text, QString::number(mline), static_cast<int>(mline)}](GstPeerSession &self) {
             if (self._events.onIce)
                 self._events.onIce(found);
         });
}

void GstPeerSession::onIceState(GObject *webrtc, GParamSpec *, gpointer data) {
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    std::optional<CallLink> link;
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED || state == GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED)
        link = CallLink::connected;
    else if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        link = CallLink::failed;
    else if (state == GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED)
        link = CallLink::disconnected;
    if (!link)
        return;
    post(static_cast<StreamingState *>(data), [value = *link](GstPeerSession &self) {
        if (self._events.onLink)
            self._events.onLink(value);
    });
}

GstPadProbeReturn GstPeerSession::countBuffer(GstPad *, GstPadProbeInfo *, gpointer counter) {
    ++*static_cast<std::atomic<qint64> *>(counter);
    return GST_PAD_PROBE_OK;
}

void GstPeerSession::onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement *decoder = gst_element_factory_make("decodebin", nullptr);
    g_signal_connect(decoder, "pad-added", G_CALLBACK(onDecodedPad), data);
    gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(webrtc)), decoder);
    gst_element_sync_state_with_parent(decoder);
    GstPad *sink = gst_element_get_static_pad(decoder, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

void GstPeerSession::onDecodedPad(GstElement *decoder, GstPad *pad, gpointer data) {
    auto *state = static_cast<StreamingState *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool video = g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
    gst_caps_unref(caps);
    // Decoded remote video goes to the session's owner as images; remote
    // audio plays on the process's audio output.
    GstElement *sink = nullptr;
    if (video) {
        sink = gst_parse_bin_from_description("videoconvert ! appsink name=frames sync=false async=false "
                                              "max-buffers=1 drop=true caps=video/x-raw,format=RGBx",
                                              TRUE, nullptr);
        GstElement *frames = gst_bin_get_by_name(GST_BIN(sink), "frames");
        g_object_set(frames, "emit-signals", TRUE, nullptr);
        g_signal_connect(frames, "new-sample", G_CALLBACK(onRemoteSample), data);
        gst_object_unref(frames);
    } else {
        sink = gst_bin_new(nullptr);
        GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement *resample = gst_element_factory_make("audioresample", nullptr);
        GstElement *output = makeAudioOutput();
        gst_bin_add_many(GST_BIN(sink), convert, resample, output, nullptr);
        gst_element_link_many(convert, resample, output, nullptr);
        GstPad *input = gst_element_get_static_pad(convert, "sink");
        gst_element_add_pad(sink, gst_ghost_pad_new("sink", input));
        gst_object_unref(input);
    }
    gst_bin_add(GST_BIN(GST_ELEMENT_PARENT(decoder)), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer,
                      video ? &state->videoFrames : &state->audioBuffers, nullptr);
    if (video)
        post(state, [](GstPeerSession &self) {
            if (self._events.onRemoteVideo)
                self._events.onRemoteVideo();
        });
}

GstFlowReturn GstPeerSession::onRemoteSample(GstElement *sink, gpointer data) {
    auto *state = static_cast<StreamingState *>(data);
    GstSample *sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    if (!sample)
        return GST_FLOW_OK;
    QImage frame = imageOf(sample);
    gst_sample_unref(sample);
    {
        std::lock_guard lock(state->frameMutex);
        state->latestFrame = std::move(frame);
        // One delivery at a time: a busy event loop gets the newest frame.
        if (std::exchange(state->framePending, true))
            return GST_FLOW_OK;
    }
    post(state, [state](GstPeerSession &self) {
        QImage latest;
        {
            std::lock_guard lock(state->frameMutex);
            state->framePending = false;
            latest = std::exchange(state->latestFrame, QImage());
        }
        if (!latest.isNull() && self._events.onRemoteFrame)
            self._events.onRemoteFrame(latest);
    });
    return GST_FLOW_OK;
}

QFuture<PeerStats> GstPeerSession::stats() {
    // A closed session has given its engine away: nothing left to count.
    if (_closed)
        return QtFuture::makeReadyFuture(PeerStats{});
    auto promise = std::make_shared<QPromise<PeerStats>>();
    promise->start();
    PeerStats base;
    base.videoFramesReceived = _state->videoFrames;
    base.audioBuffersReceived = _state->audioBuffers;
    auto *held = new std::pair<std::shared_ptr<QPromise<PeerStats>>, PeerStats>(promise, base);
    GstPromise *gstPromise = gst_promise_new_with_change_func(
        [](GstPromise *done, gpointer data) {
            std::unique_ptr<std::pair<std::shared_ptr<QPromise<PeerStats>>, PeerStats>> target(
                static_cast<std::pair<std::shared_ptr<QPromise<PeerStats>>, PeerStats> *>(data));
            PeerStats result = target->second;
            if (const GstStructure *reply = gst_promise_get_reply(done))
                result = readStats(reply, result);
            target->first->addResult(result);
            target->first->finish();
            gst_promise_unref(done);
        },
        held, nullptr);
    g_signal_emit_by_name(_webrtc, "get-stats", nullptr, gstPromise);
    return promise->future();
}

QFuture<void> GstPeerSession::close() {
    if (_closed)
        return QtFuture::makeReadyFuture();
    _closed = true;
    {
        std::lock_guard lock(_state->mutex);
        _state->session = nullptr;
        delete std::exchange(_state->context, nullptr);  // drops every event still on its way
    }
    if (_camera)
        std::exchange(_camera, nullptr)->removeSender(_state);
    if (_microphone)
        std::exchange(_microphone, nullptr)->removeSender(_state);
    GstWebRTCDataChannel *channel = std::exchange(_channel, nullptr);
    if (channel)
        g_signal_handlers_disconnect_by_data(channel, _state);
    g_signal_handlers_disconnect_by_data(_webrtc, _state);
    GstElement *pipeline = std::exchange(_pipeline, nullptr);
    _webrtc = nullptr;
    // Going to NULL can hang when a call ends before media flowed: it runs on
    // a thread of its own, and a watchdog lets the caller go on regardless.
    // Stopping drops what the channel still holds, so the last control
    // messages are given time to leave first.
    auto done = std::make_shared<std::promise<void>>();
    auto stopped = done->get_future().share();
    _stops->closing();
    std::thread([pipeline, channel, done, stops = _stops] {
        if (channel) {
            closeChannel(channel);
            g_object_unref(channel);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        done->set_value();
        stops->stopped();
    }).detach();
    return QtConcurrent::run(
        [stopped] { warnUnlessInTime(stopped.wait_for(closeWatchdog) == std::future_status::ready); });
}

} // namespace

GstPeerEngine::GstPeerEngine() : GstPeerEngine(QList<MediaDevice>()) {}

GstPeerEngine::GstPeerEngine(QList<MediaDevice> addedDevices) {
    gst_init(nullptr, nullptr);
    _devices = std::make_shared<const GstDevices>(std::move(addedDevices));
    _stops = std::make_shared<GstPendingStops>();
}

GstPeerEngine::~GstPeerEngine() {
    warnUnlessInTime(_stops->waitForClosing(closeWatchdog));
}

QFuture<void> GstPeerEngine::stopped() {
    return QtConcurrent::run([stops = _stops] { warnUnlessInTime(stops->waitForAll(closeWatchdog)); });
}

QStringList GstPeerEngine::missingElements() {
    gst_init(nullptr, nullptr);
    static constexpr const char *needed[] = {
        "webrtcbin", "nicesrc",  "nicesink",    "dtlssrtpenc", "dtlssrtpdec", "srtpenc",       "srtpdec",
        "appsrc",    "appsink",  "queue",       "capsfilter",  "valve",       "opusenc",       "rtpopuspay",
        "vp8enc",    "rtpvp8pay", "videoconvert", "videorate", "videoscale",  "decodebin",     "audioconvert",
        "audioresample"};
    QStringList missing;
    for (const char *name : needed) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (factory)
            gst_object_unref(factory);
        else
            missing.append(QString::fromLatin1(name));
    }
    return missing;
}

std::unique_ptr<PeerSession> GstPeerEngine::createSession(const PeerConfig &config, PeerSessionEvents events) {
    return std::make_unique<GstPeerSession>(config, std::move(events), _stops);
}

QFuture<QList<MediaDevice>> GstPeerEngine::devices() {
    // The system's probe can take a moment (sound servers answer over IPC).
    return QtConcurrent::run([devices = _devices] { return devices->list(); });
}

std::shared_ptr<MicrophoneCapture> GstPeerEngine::openMicrophone(const QString &deviceId) {
    GstElement *source = _devices->createSource(deviceId.isEmpty() ? QStringLiteral("autoaudiosrc") : deviceId);
    if (!source)
        throw std::runtime_error("microphone: no source for " + deviceId.toStdString());
    return std::make_shared<GstMicrophone>(source);
}

std::shared_ptr<CameraCapture> GstPeerEngine::openCamera(const QString &deviceId) {
    GstElement *source = _devices->createSource(deviceId);
    if (!source)
        throw std::runtime_error("camera: no source for " + deviceId.toStdString());
    return std::make_shared<GstCamera>(deviceId, source);
}
