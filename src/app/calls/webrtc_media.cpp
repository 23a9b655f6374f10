/*
 * Carries one peer link of a call over a session made by the engine: connect() opens it,
 * createOffer(), acceptOffer() and acceptAnswer() negotiate it, and its events come back as
 * callbacks. A restart replaces the session and raises _session, by which late events and readings
 * of the old one are recognised and dropped. Remote candidates wait until the remote description
 * is set. Camera work goes through _steps and reaches the session through applySend(). After
 * close() the link cannot be opened again.
 */
#include "calls/webrtc_media.h"

#include "api/detached.h"
#include "calls/call_devices.h"
#include "calls/call_logging.h"
#include "calls/control_message.h"
#include "calls/ice_servers.h"
#include "calls/sdp_adjust.h"
#include "platform/microphone.h"
#include "state/data_usage.h"
#include "api/json.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace {

// A candidate as signalling carries it; none when its line index is given
// but is not a whole number from 0 that an int holds.
std::optional<IceCandidate> candidateFrom(const Json &map) {
    IceCandidate candidate;
    // A text field that is missing or not a string keeps its default and does not reject the
    // candidate.
    if (map.contains("candidate") && map["candidate"].is_string())
        candidate.candidate = QString::fromStdString(map["candidate"].get<std::string>());
    if (map.contains("sdpMid") && map["sdpMid"].is_string())
        candidate.sdpMid = QString::fromStdString(map["sdpMid"].get<std::string>());
    if (map.contains("sdpMLineIndex")) {
        const Json &index = map["sdpMLineIndex"];
        constexpr auto largest = std::numeric_limits<int>::max();
        // The JSON library tells unsigned from signed integers, so each is compared in its own
        // type: 0 and 2147483647 pass, while -1, 2147483648 and 1.0 are refused.
        const bool fits = index.is_number_unsigned()
                              ? index.get<std::uint64_t>() <= std::uint64_t(largest)
                              : index.is_number_integer() && index.get<std::int64_t>() >= 0 &&
                                    index.get<std::int64_t>() <= largest;
        if (!fits)
            return std::nullopt;
        candidate.sdpMLineIndex = static_cast<int>(index.get<std::int64_t>());
    }
    return candidate;
}

Json descriptionMap(const SessionDescription &description) {
    return Json{{"type", description.type.toStdString()}, {"sdp", description.sdp.toStdString()}};
}

// A missing field becomes an empty string, while a field that is not a string makes value() throw.
SessionDescription descriptionFrom(const Json &map) {
    SessionDescription description{QString::fromStdString(map.value("type", std::string())),
                                   QString::fromStdString(map.value("sdp", std::string()))};
    if (description.sdp.size() > WebRtcMedia::maxSdpLength)
        throw std::invalid_argument("the session description is too long");
    return description;
}

// The ICE user name of a description, empty when it names none.
QString iceUfrag(const QString &sdp) {
    static const QLatin1String prefix("a=ice-ufrag:");
    const qsizetype at = sdp.indexOf(prefix);
    if (at < 0)
        return QString();
    const qsizetype start = at + prefix.size();
    qsizetype end = start;
    // SDP lines end in CR LF, but a bare LF or the end of the text ends the name too.
    while (end < sdp.size() && sdp.at(end) != QLatin1Char('\r') && sdp.at(end) != QLatin1Char('\n'))
        ++end;
    return sdp.mid(start, end - start);
}

// onControlText compares this as exact text, so the same JSON with other spacing would go to
// parseControl() instead.
const QString keepalive = QStringLiteral(R"({"t":"ping"})");

} // namespace

WebRtcMedia::WebRtcMedia(PeerEngine &engine, bool lowData, bool relay, CaptureSources sources, DataUsage *usage,
                         Clock &clock)
    : _engine(engine),
      _relay(relay),
      _lowData(lowData),
      _baseLimits(lowData ? VideoLimits::lowData() : VideoLimits::normal()),
      _limits(_baseLimits),
      _sources(std::move(sources)),
      _usage(usage),
      _clock(clock) {}

WebRtcMedia::~WebRtcMedia() {
    // Every session the link made goes with it, the replaced ones that are
    // still counting their data too; each finishes its teardown on its own.
    if (_pc)
        _pc->close();
    for (const std::weak_ptr<PeerSession> &replaced : _replaced)
        if (const std::shared_ptr<PeerSession> pc = replaced.lock())
            pc->close();
    if (_camera)
        _camera->stop();
    if (_mic && _ownsMic)
        _mic->stop();
}

QCoro::Task<QList<MediaDevice>> WebRtcMedia::devices(QString kind) {
    QList<MediaDevice> found;
    // A configured source comes first, as the default of its kind.
    const QString configured = kind == QLatin1String("audioinput") ? _sources.microphone : _sources.camera;
    if (!configured.isEmpty())
        found.append({kind, configured, configured});
    QFuture<QList<MediaDevice>> listing = _engine.devices();
    const QList<MediaDevice> all = co_await listing;
    // The configured device is already in the list and must not appear twice.
    for (const MediaDevice &device : all)
        if (device.kind == kind && device.id != configured)
            found.append(device);
    co_return found;
}

QCoro::Task<> WebRtcMedia::openMic() {
    QCoro::Task<QList<MediaDevice>> listing = devices(QStringLiteral("audioinput"));
    const QList<MediaDevice> microphones = co_await std::move(listing);
    if (microphones.isEmpty())
        throw CallMicMissing();
    QCoro::Task<std::optional<QString>> check = Microphone::defaultId();
    const std::optional<QString> defaultId = co_await std::move(check);
    // Other calls may run during the awaits above: the link may have closed, or a microphone may
    // have been opened or borrowed, which a second one would replace without stopping it.
    if (_closed || _mic)
        co_return;
    // The configured source comes first; the platform's default only where
    // this engine knows it by that id.
    QString deviceId = _sources.microphone;
    if (deviceId.isEmpty() && defaultId &&
        std::any_of(microphones.begin(), microphones.end(),
                    [&](const MediaDevice &device) { return device.id == *defaultId; }))
        deviceId = *defaultId;
    _mic = _engine.openMicrophone(deviceId);
    _ownsMic = true;
    // A session that is already open gets the microphone now; one opened later takes it in
    // openSession().
    if (_pc)
        _pc->sendMicrophone(_mic);
}

void WebRtcMedia::connect(const Json &iceServers, Callbacks callbacks) {
    if (_closed)
        return;
    // Stored before the session opens, because its events read them. The configuration is kept for
    // the sessions that rebuild() opens later.
    _callbacks = std::move(callbacks);
    _config = PeerConfig{flatIceServers(iceServers, _relay), _relay};
    openSession();
}

void WebRtcMedia::openSession() {
    const quint64 session = ++_session;
    // Whether an event comes from the current session of an open link that
    // still exists: a replaced session may report after the link is gone.
    auto current = [this, session, lifetime = std::weak_ptr<int>(_lifetime)] {
        // The lifetime is tested first, since the members can be read only while the link exists.
        return !lifetime.expired() && !_closed && session == _session;
    };
    PeerSessionEvents events;
    events.onIce = [this, current](const IceCandidate &found) {
        // WebRTC marks the end of gathering with an empty candidate, which is not passed on.
        if (!current() || found.candidate.isEmpty() || !_callbacks.onIce)
            return;
        QString text = found.candidate;
        if (_relay) {
            // On a relayed link the peer gets the text that relayCandidate() returns; a candidate
            // for which it returns none is not announced.
            const auto scrubbed = relayCandidate(text);
            if (!scrubbed)
                return;
            text = *scrubbed;
        }
        _callbacks.onIce(Json{{"candidate", text.toStdString()},
                              {"sdpMid", found.sdpMid.toStdString()},
                              {"sdpMLineIndex", found.sdpMLineIndex}});
    };
    events.onLink = [this, current](CallLink link) {
        if (current())
            onSessionLink(link);
    };
    events.onControlOpen = [this, current] {
        // The opening is reported once for each session: rebuild() resets the flag for the next
        // one.
        if (!current() || _controlOpen)
            return;
        _controlOpen = true;
        if (_callbacks.onControlOpen)
            _callbacks.onControlOpen();
    };
    events.onControlText = [this, current](const QString &text) {
        if (!current())
            return;
        // Keepalives are counted too, so a link without any media still shows signs of life to
        // checkAlive().
        ++_controlReceived;
        if (text == keepalive) {
            // A peer that has sent one keepalive is expected to send more, so from now on its
            // silence means something.
            _heard = true;
            return;
        }
        if (const auto message = parseControl(text); message && _callbacks.onControl)
            _callbacks.onControl(*message);
    };
    events.onRemoteVideo = [this, current] {
        if (!current())
            return;
        // The renderer survives a rebuild, so a view that draws it goes on with the frames of the
        // new session.
        if (!_remoteRenderer)
            _remoteRenderer = std::make_unique<VideoRenderer>();
        changed();
    };
    events.onRemoteFrame = [this, current](const QImage &frame) {
        if (current())
            showRemote(frame);
    };
    _pc = _engine.createSession(_config, std::move(events));
    _pc->sendMicrophone(_mic);
    _pc->setEncoderLimits(_limits);
    // A camera that is already wanted and open goes into the new session here.
    applySend();
}

void WebRtcMedia::rebuild() {
    if (std::shared_ptr<PeerSession> old = std::move(_pc)) {
        // The list holds weak pointers so that it does not keep closed sessions alive; dropping
        // the expired ones stops it from growing with each restart.
        std::erase_if(_replaced, [](const std::weak_ptr<PeerSession> &replaced) { return replaced.expired(); });
        _replaced.push_back(old);
        runDetached(closeConnection(std::move(old), _usage), lcCalls(), "call: close connection: ");
    }
    // From here on, everything that describes the old session is reset. If _remoteSet stayed true,
    // for instance, candidates would go into the new session before it has a remote description.
    _remoteSet = false;
    _pendingIce.clear();
    _appliedIce.clear();
    _remoteUfrag.clear();
    _controlOpen = false;
    // Without this reset applySend() would take the camera's track as already sent, and the new
    // session would carry no video.
    _sentTrackId = QString();
    _heard = _silent = false;
    _quietChecks = 0;
    // No sum of counters is -1, so the first check of the new session counts as a sign of life.
    _lastSigns = -1;
    _sessionConnected = false;
    _connectTimer.cancel();
    openSession();
}

void WebRtcMedia::onSessionLink(CallLink link) {
    if (link == CallLink::connected) {
        _sessionConnected = true;
        _connectTimer.cancel();
        _silent = false;
        _quietChecks = 0;
        // The timer starts with the first connection and runs on through rebuilds; each check
        // reads whichever session is current then.
        if (!_aliveTimer.active())
            _aliveTimer = _clock.periodic(aliveCheck, [this] {
                runDetached(checkAlive(_lifetime), lcCalls(), "call: link: ");
            });
    }
    if (_callbacks.onLink)
        _callbacks.onLink(link);
}

// Compares the running total of audio, video and control messages with that of the check before.
// Totals of 40, 52, 52, 52 give two quiet checks, and after silentChecks of them in a row the link
// is reported as disconnected, even if the engine still calls it connected.
QCoro::Task<> WebRtcMedia::checkAlive(std::weak_ptr<int> lifetime) {
    if (_closed || !_pc)
        co_return;
    if (_controlOpen)
        _pc->sendControl(keepalive);
    const quint64 session = _session;
    QFuture<PeerStats> reading = _pc->stats();
    const PeerStats stats = co_await reading;
    // The link may be gone, closed or rebuilt by the time the reading arrives, and the numbers of
    // a replaced session must not be compared with those of the new one.
    if (lifetime.expired() || _closed || session != _session)
        co_return;
    _heard = _heard || stats.audioBuffersReceived > 0;
    const qint64 signs = stats.audioBuffersReceived + stats.videoFramesReceived + _controlReceived;
    if (signs != _lastSigns) {
        _lastSigns = signs;
        _quietChecks = 0;
        // Reports the recovery once, and only if the silence had been reported before.
        if (std::exchange(_silent, false) && _callbacks.onLink)
            _callbacks.onLink(CallLink::connected);
        co_return;
    }
    // Silence counts only for a peer that has sent audio or a keepalive in this session; one that
    // sends neither is not declared lost. _silent keeps the loss from being reported at every
    // further check.
    if (_heard && !_silent && ++_quietChecks >= silentChecks) {
        _silent = true;
        if (_callbacks.onLink)
            _callbacks.onLink(CallLink::disconnected);
    }
}

// Throws before connect() and after close(), when there is no session. The caller gets a share of
// it, which keeps it alive across awaits even if the link drops it.
std::shared_ptr<PeerSession> WebRtcMedia::session() const {
    if (!_pc)
        throw std::logic_error("the media link has no connection");
    return _pc;
}

void WebRtcMedia::stillOpen() const {
    if (_closed)
        throw std::logic_error("the media link was closed");
}

// Applied to the peer's descriptions before the engine gets them and, through outgoingSdp(), to
// those sent out, so the limits of the moment are written in both directions.
QString WebRtcMedia::incomingSdp(const QString &sdp) const {
    QString result = _lowData ? lowDataSdp(sdp) : sdp;
    result = videoBandwidthSdp(result, _limits.maxKbps());
    return videoStartSdp(result, _limits.startKbps());
}

QString WebRtcMedia::outgoingSdp(const QString &sdp) const {
    const QString result = incomingSdp(sdp);
    return _relay ? relaySdp(result) : result;
}

QCoro::Task<Json> WebRtcMedia::createOffer(bool iceRestart) {
    // A restart opens a whole new session, so the offer carries a new ICE user name, by which the
    // other side notices it in acceptOffer().
    if (iceRestart && _pc && !_closed)
        rebuild();
    // The link may close while the engine works: the session stays with
    // this step until it ends, and the step goes no further.
    const std::shared_ptr<PeerSession> pc = session();
    const SessionDescription offer = co_await pc->createOffer();
    stillOpen();
    // The engine gets its own text back unchanged; the rewriting applies to the copy that goes to
    // the peer.
    co_await pc->setLocalDescription(offer);
    stillOpen();
    co_return descriptionMap({offer.type, outgoingSdp(offer.sdp)});
}

QCoro::Task<Json> WebRtcMedia::acceptOffer(Json offer) {
    SessionDescription remote = descriptionFrom(offer);
    const QString ufrag = iceUfrag(remote.sdp);
    // The first offer finds no stored name and uses the open session. Later, with "Ab3d" stored,
    // an offer naming "Ab3d" renegotiates in place, while one naming "x9Qz" starts a new session.
    if (!_remoteUfrag.isEmpty() && !ufrag.isEmpty() && ufrag != _remoteUfrag && !_closed) {
        // The offerer restarted with a new session: so does this side.
        std::vector<IceCandidate> heard = std::move(_appliedIce);
        rebuild();
        // The rebuild empties both lists, so the applied candidates are taken out before it and
        // queued after it: some may belong to the new offer and have arrived ahead of it.
        _pendingIce = std::move(heard);
    }
    const std::shared_ptr<PeerSession> current = session();
    remote.sdp = incomingSdp(remote.sdp);
    co_await current->setRemoteDescription(remote);
    stillOpen();
    // Stored once the engine has accepted the description, so a refused offer does not pass for
    // the current one.
    _remoteUfrag = ufrag;
    co_await flushIce();
    const SessionDescription answer = co_await current->createAnswer();
    stillOpen();
    co_await current->setLocalDescription(answer);
    stillOpen();
    co_return descriptionMap({answer.type, outgoingSdp(answer.sdp)});
}

QCoro::Task<> WebRtcMedia::acceptAnswer(Json answer) {
    const std::shared_ptr<PeerSession> pc = session();
    SessionDescription remote = descriptionFrom(answer);
    const QString ufrag = iceUfrag(remote.sdp);
    remote.sdp = incomingSdp(remote.sdp);
    co_await pc->setRemoteDescription(remote);
    stillOpen();
    // Remembered so that a later offer from this peer can be recognised as a restart.
    _remoteUfrag = ufrag;
    co_await flushIce();
}

QCoro::Task<> WebRtcMedia::addIce(Json candidate) {
    std::optional<IceCandidate> parsed = candidateFrom(candidate);
    if (!parsed) {
        qCDebug(lcCalls) << "call: a candidate with an unusable line index";
        co_return;
    }
    // The peer decides how many candidates it sends: a session keeps a few.
    if (_pendingIce.size() + _appliedIce.size() >= maxRemoteCandidates)
        co_return;
    // WebRTC takes no remote candidates before the remote description, so early ones wait for
    // flushIce().
    if (!_remoteSet) {
        _pendingIce.push_back(std::move(*parsed));
        co_return;
    }
    if (_pc) {
        _pc->addIceCandidate(*parsed);
        // Kept after use for two reasons: it counts towards the limit, and acceptOffer() hands it
        // to the next session when the peer restarts.
        _appliedIce.push_back(std::move(*parsed));
    }
}

QCoro::Task<> WebRtcMedia::flushIce() {
    _remoteSet = true;
    // The time limit starts with the remote description, so waiting for the peer's answer does not
    // use it up. A further description while the timer runs does not extend it.
    if (!_sessionConnected && !_connectTimer.active())
        _connectTimer = _clock.singleShot(connectLimit, [this, session = _session] {
            if (!_closed && session == _session && !_sessionConnected && _callbacks.onLink)
                _callbacks.onLink(CallLink::failed);
        });
    const auto queued = std::exchange(_pendingIce, {});
    for (const IceCandidate &candidate : queued) {
        if (_pc) {
            _pc->addIceCandidate(candidate);
            _appliedIce.push_back(candidate);
        }
    }
    co_return;
}

// A message that comes before the control channel opens is not queued: the caller gets false and
// has to send it again.
bool WebRtcMedia::sendControl(const Json &message) {
    if (_closed || !_pc || !_controlOpen)
        return false;
    return _pc->sendControl(QString::fromStdString(message.dump()));
}

void WebRtcMedia::changed() {
    if (!_closed && _callbacks.onChange)
        _callbacks.onChange();
}

void WebRtcMedia::showRemote(const QImage &frame) {
    if (_closed)
        return;
    if (!_remoteRenderer) {
        _remoteRenderer = std::make_unique<VideoRenderer>();
        // Announced before the frame is shown, so that a listener can connect to the new renderer
        // in time for its first frame.
        changed();
    }
    _remoteRenderer->show(frame);
}

bool WebRtcMedia::hasCamera() const {
    return _captureSource ? _captureSource->hasCamera() : _camera != nullptr;
}

// A camera borrowed from the other link goes before an own one. It is looked up at each call, so a
// camera that the other link opens or switches later is taken up at the next applySend() of this
// link.
std::shared_ptr<CameraCapture> WebRtcMedia::cameraToSend() const {
    if (!_wantVideo)
        return nullptr;
    if (_captureSource && _captureSource->_camera)
        return _captureSource->_camera;
    return _camera;
}

void WebRtcMedia::applySend() {
    if (!_pc || _closed)
        return;
    const std::shared_ptr<CameraCapture> camera = cameraToSend();
    const QString trackId = camera ? camera->trackId() : QString();
    // An unchanged track needs nothing, which lets every step call this method without checking
    // first.
    if (trackId == _sentTrackId)  // track ids are never empty
        return;
    _pc->sendCamera(camera);
    _pc->setCameraSending(camera != nullptr);
    _sentTrackId = trackId;
    // The limits may have changed while no camera was sent, when setLimits() leaves the encoder
    // alone.
    if (camera)
        _pc->setEncoderLimits(_limits);
}

QCoro::Task<> WebRtcMedia::capture(std::optional<QString> deviceId) {
    // Without a device id an open camera is kept; with one, the camera is replaced.
    if (_closed || (!deviceId && _camera))
        co_return;
    QCoro::Task<QList<MediaDevice>> listing = devices(QStringLiteral("videoinput"));
    const QList<MediaDevice> cameras = co_await std::move(listing);
    if (cameras.isEmpty())
        throw CallCameraMissing();
    QCoro::Task<> check = Microphone::checkCamera();
    co_await std::move(check);
    if (_closed)
        co_return;
    std::shared_ptr<CameraCapture> camera;
    try {
        // The new camera opens while the old one still runs, so a failure here leaves the old
        // picture in place.
        camera = _engine.openCamera(deviceId.value_or(cameras.first().id));
    } catch (const std::exception &error) {
        qDebug().noquote() << "call: camera:" << error.what();
        std::rethrow_exception(cameraError(std::current_exception()));
    }
    if (!_localRenderer)
        _localRenderer = std::make_unique<VideoRenderer>();
    // The camera may deliver a frame after close() has destroyed the renderer, hence the guarded
    // pointer.
    camera->setPreview([renderer = QPointer<VideoRenderer>(_localRenderer.get())](const QImage &frame) {
        if (renderer)
            renderer->show(frame);
    });
    const std::shared_ptr<CameraCapture> previous = std::exchange(_camera, camera);
    // A camera that faces the user is shown as in a mirror; one that faces away is not.
    _mirrored = !camera->facesEnvironment();
    // The session changes to the new camera before the old one stops, so it is not left sending
    // from a stopped one.
    applySend();
    if (previous)
        previous->stop();
    changed();
}

// Opening a camera gives a local preview; nothing is sent until sendVideo(true) asks for it.
QCoro::Task<> WebRtcMedia::openCamera() {
    return _steps.append([this] { return capture(std::nullopt); });
}

QCoro::Task<bool> WebRtcMedia::switchCamera() {
    // Shared with the step, so the flag stays valid even if the step outlives this coroutine.
    auto switched = std::make_shared<bool>(false);
    QCoro::Task<> step = _steps.append([this, switched]() -> QCoro::Task<> {
        if (_closed || !_camera)
            co_return;
        QCoro::Task<QList<MediaDevice>> listing = devices(QStringLiteral("videoinput"));
        const QList<MediaDevice> cameras = co_await std::move(listing);
        if (cameras.size() < 2 || _closed || !_camera)
            co_return;
        const QString current = _camera->deviceId();
        const auto at = std::find_if(cameras.begin(), cameras.end(),
                                     [&](const MediaDevice &device) { return device.id == current; });
        // Goes round the list: with three cameras, index 2 is followed by (2 + 1) % 3 = 0. A
        // current camera that is no longer listed also leads to the first.
        const qsizetype next = at == cameras.end() ? 0 : (at - cameras.begin() + 1) % cameras.size();
        QCoro::Task<> captured = capture(cameras.at(next).id);
        co_await std::move(captured);
        *switched = true;
    });
    co_await std::move(step);
    co_return *switched;
}

QCoro::Task<> WebRtcMedia::closeCamera() {
    return _steps.append([this]() -> QCoro::Task<> {
        _wantVideo = false;
        // Takes the camera out of the session before it is stopped below.
        applySend();
        const std::shared_ptr<CameraCapture> camera = std::exchange(_camera, nullptr);
        if (_localRenderer)
            _localRenderer->clear();
        if (camera) {
            camera->stop();
            changed();
        }
        co_return;
    });
}

QCoro::Task<> WebRtcMedia::sendVideo(bool on) {
    return _steps.append([this, on]() -> QCoro::Task<> {
        // The wish is kept even when no camera is open; capture() then sends the camera as soon as
        // it has one.
        _wantVideo = on;
        applySend();
        co_return;
    });
}

void WebRtcMedia::setMuted(bool muted) {
    // The microphone is shared: muting it mutes every link that sends it.
    if (_mic)
        _mic->setEnabled(!muted);
}

void WebRtcMedia::setLimits(const VideoLimits &limits) {
    if (limits == _limits)
        return;
    _limits = limits;
    // The step reads _limits when it runs, so after several quick changes the encoder ends up with
    // the latest. Descriptions already exchanged are not renegotiated; later ones carry the new
    // rates.
    _steps.append([this]() -> QCoro::Task<> {
        // _sentTrackId is null while no camera is sent; applySend() sets the limits when one is.
        if (_pc && !_closed && !_sentTrackId.isNull())
            _pc->setEncoderLimits(_limits);
        co_return;
    });
}

void WebRtcMedia::useCaptureOf(WebRtcMedia &other) {
    _captureSource = &other;
    if (_mic && _ownsMic)
        _mic->stop();
    // The microphone is taken over once, here, unlike the camera: one that the other link opens
    // later does not reach this link.
    _mic = other._mic;
    // Keeps close() and the destructor from stopping a microphone that other links still send.
    _ownsMic = false;
    _speaker = other._speaker;
    if (_pc && !_closed)
        _pc->sendMicrophone(_mic);
}

QCoro::Task<qint64> WebRtcMedia::framesReceived() {
    if (!_pc || _closed)
        co_return 0;
    const PeerStats stats = co_await _pc->stats();
    co_return stats.videoFramesReceived;
}

QCoro::Task<std::optional<CallPath>> WebRtcMedia::path() {
    if (!_pc || _closed)
        co_return std::nullopt;
    const PeerStats stats = co_await _pc->stats();
    co_return stats.path;
}

QCoro::Task<> WebRtcMedia::close() {
    if (_closed)
        co_return;
    // Set before the first await, so that events, timers and steps already under way see it and
    // stop. A second close() returns at once and does not wait for the first.
    _closed = true;
    _aliveTimer.cancel();
    _connectTimer.cancel();
    _pendingIce.clear();
    _appliedIce.clear();
    // With the session moved out, session() throws from here on, while the local pointer keeps it
    // alive for closing.
    std::shared_ptr<PeerSession> pc = std::move(_pc);
    const std::shared_ptr<CameraCapture> camera = std::exchange(_camera, nullptr);
    const std::shared_ptr<MicrophoneCapture> mic = std::exchange(_mic, nullptr);
    std::unique_ptr<VideoRenderer> renderers[] = {std::move(_localRenderer), std::move(_remoteRenderer)};
    // The devices stop at once, not once the connection has finished closing
    // (which waits for the other end). A borrowed microphone and camera stay
    // with the link that opened them.
    if (mic && _ownsMic)
        mic->stop();
    if (camera)
        camera->stop();
    if (pc) {
        QCoro::Task<> closing = closeConnection(std::move(pc), _usage);
        co_await std::move(closing);
    }
    // The renderers have left the members but live on until here; clearing them signals their
    // views to repaint without a picture before they are destroyed.
    for (auto &renderer : renderers)
        if (renderer)
            renderer->clear();
}

QCoro::Task<> WebRtcMedia::closeConnection(std::shared_ptr<PeerSession> pc, DataUsage *usage) {
    // A replaced session closes while the link goes on, or after it is gone.
    try {
        // The byte totals are read while the session is still open. This has its own try block, so
        // that a failed reading does not keep the session from being closed.
        QFuture<PeerStats> reading = pc->stats();
        const PeerStats stats = co_await reading;
        if (usage)
            usage->add(DataKind::calls, {.sent = stats.bytesSent, .received = stats.bytesReceived});
    } catch (const std::exception &error) {
        qDebug().noquote() << "call: data used:" << error.what();
    }
    try {
        QFuture<void> closing = pc->close();
        co_await closing;
    } catch (const std::exception &error) {
        qDebug().noquote() << "call: close connection:" << error.what();
    }
}
