#include "calls/webrtc_media.h"

#include "calls/call_devices.h"
#include "calls/control_message.h"
#include "calls/ice_servers.h"
#include "calls/sdp_adjust.h"
#include "platform/microphone.h"
#include "state/data_usage.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <stdexcept>

namespace {

IceCandidate candidateFrom(const Json &map) {
    IceCandidate candidate;
    if (map.contains("candidate") && map["candidate"].is_string())
        candidate.candidate = QString::fromStdString(map["candidate"].get<std::string>());
    if (map.contains("sdpMid") && map["sdpMid"].is_string())
        candidate.sdpMid = QString::fromStdString(map["sdpMid"].get<std::string>());
    if (map.contains("sdpMLineIndex") && map["sdpMLineIndex"].is_number())
        candidate.sdpMLineIndex = static_cast<int>(map["sdpMLineIndex"].get<double>());
    return candidate;
}

Json descriptionMap(const SessionDescription &description) {
    return Json{{"type", description.type.toStdString()}, {"sdp", description.sdp.toStdString()}};
}

SessionDescription descriptionFrom(const Json &map) {
    return {QString::fromStdString(map.value("type", std::string())),
            QString::fromStdString(map.value("sdp", std::string()))};
}

} // namespace

WebRtcMedia::WebRtcMedia(PeerEngine &engine, bool lowData, bool relay, CaptureSources sources, DataUsage *usage)
    : _engine(engine),
      _relay(relay),
      _lowData(lowData),
      _baseLimits(lowData ? VideoLimits::lowData() : VideoLimits::normal()),
      _limits(_baseLimits),
      _sources(std::move(sources)),
      _usage(usage) {}

WebRtcMedia::~WebRtcMedia() {
    if (_pc)
        _pc->close();  // the session finishes its teardown on its own thread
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
    if (_pc)
        _pc->sendMicrophone(_mic);
}

void WebRtcMedia::connect(const Json &iceServers, Callbacks callbacks) {
    if (_closed)
        return;
    _callbacks = std::move(callbacks);
    PeerConfig config{flatIceServers(iceServers, _relay), _relay};
    PeerSessionEvents events;
    events.onIce = [this](const IceCandidate &found) {
        if (_closed || found.candidate.isEmpty() || !_callbacks.onIce)
            return;
        QString text = found.candidate;
        if (_relay) {
            const auto scrubbed = relayCandidate(text);
            if (!scrubbed)
                return;
            text = *scrubbed;
        }
        _callbacks.onIce(Json{{"candidate", text.toStdString()},
                              {"sdpMid", found.sdpMid.toStdString()},
                              {"sdpMLineIndex", found.sdpMLineIndex}});
    };
    events.onLink = [this](CallLink link) {
        if (!_closed && _callbacks.onLink)
            _callbacks.onLink(link);
    };
    events.onControlOpen = [this] {
        if (_closed || _controlOpen)
            return;
        _controlOpen = true;
        if (_callbacks.onControlOpen)
            _callbacks.onControlOpen();
    };
    events.onControlText = [this](const QString &text) {
        if (_closed || !_callbacks.onControl)
            return;
        if (const auto message = parseControl(text))
            _callbacks.onControl(*message);
    };
    events.onRemoteVideo = [this] {
        if (_closed)
            return;
        if (!_remoteRenderer)
            _remoteRenderer = std::make_unique<VideoRenderer>();
        changed();
    };
    events.onRemoteFrame = [this](const QImage &frame) { showRemote(frame); };
    _pc = _engine.createSession(config, std::move(events));
    _pc->sendMicrophone(_mic);
    _pc->setEncoderLimits(_limits);
    applySend();
}

PeerSession &WebRtcMedia::session() {
    if (!_pc)
        throw std::logic_error("the media link has no connection");
    return *_pc;
}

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
    Q_UNUSED(iceRestart);
    PeerSession &pc = session();
    const SessionDescription offer = co_await pc.createOffer();
    co_await pc.setLocalDescription(offer);
    co_return descriptionMap({offer.type, outgoingSdp(offer.sdp)});
}

QCoro::Task<Json> WebRtcMedia::acceptOffer(Json offer) {
    PeerSession &pc = session();
    SessionDescription remote = descriptionFrom(offer);
    remote.sdp = incomingSdp(remote.sdp);
    co_await pc.setRemoteDescription(remote);
    co_await flushIce();
    const SessionDescription answer = co_await pc.createAnswer();
    co_await pc.setLocalDescription(answer);
    co_return descriptionMap({answer.type, outgoingSdp(answer.sdp)});
}

QCoro::Task<> WebRtcMedia::acceptAnswer(Json answer) {
    PeerSession &pc = session();
    SessionDescription remote = descriptionFrom(answer);
    remote.sdp = incomingSdp(remote.sdp);
    co_await pc.setRemoteDescription(remote);
    co_await flushIce();
}

QCoro::Task<> WebRtcMedia::addIce(Json candidate) {
    IceCandidate parsed = candidateFrom(candidate);
    if (!_remoteSet) {
        _pendingIce.push_back(std::move(parsed));
        co_return;
    }
    if (_pc)
        _pc->addIceCandidate(parsed);
}

QCoro::Task<> WebRtcMedia::flushIce() {
    _remoteSet = true;
    const auto queued = std::exchange(_pendingIce, {});
    for (const IceCandidate &candidate : queued)
        if (_pc)
            _pc->addIceCandidate(candidate);
    co_return;
}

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
        changed();
    }
    _remoteRenderer->show(frame);
}

bool WebRtcMedia::hasCamera() const {
    return _captureSource ? _captureSource->hasCamera() : _camera != nullptr;
}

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
    if (trackId == _sentTrackId)  // track ids are never empty
        return;
    _pc->sendCamera(camera);
    _pc->setCameraSending(camera != nullptr);
    _sentTrackId = trackId;
    if (camera)
        _pc->setEncoderLimits(_limits);
}

QCoro::Task<> WebRtcMedia::capture(std::optional<QString> deviceId) {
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
        camera = _engine.openCamera(deviceId.value_or(cameras.first().id));
    } catch (const std::exception &error) {
        qDebug().noquote() << "call: camera:" << error.what();
        std::rethrow_exception(cameraError(std::current_exception()));
    }
    if (!_localRenderer)
        _localRenderer = std::make_unique<VideoRenderer>();
    camera->setPreview([renderer = QPointer<VideoRenderer>(_localRenderer.get())](const QImage &frame) {
        if (renderer)
            renderer->show(frame);
    });
    const std::shared_ptr<CameraCapture> previous = std::exchange(_camera, camera);
    _mirrored = !camera->facesEnvironment();
    applySend();
    if (previous)
        previous->stop();
    changed();
}

QCoro::Task<> WebRtcMedia::openCamera() {
    return _steps.append([this] { return capture(std::nullopt); });
}

QCoro::Task<bool> WebRtcMedia::switchCamera() {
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
    _steps.append([this]() -> QCoro::Task<> {
        if (_pc && !_closed && !_sentTrackId.isNull())
            _pc->setEncoderLimits(_limits);
        co_return;
    });
}

void WebRtcMedia::useCaptureOf(WebRtcMedia &other) {
    _captureSource = &other;
    if (_mic && _ownsMic)
        _mic->stop();
    _mic = other._mic;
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
    _closed = true;
    _pendingIce.clear();
    std::unique_ptr<PeerSession> pc = std::move(_pc);
    const std::shared_ptr<CameraCapture> camera = std::exchange(_camera, nullptr);
    const std::shared_ptr<MicrophoneCapture> mic = std::exchange(_mic, nullptr);
    std::unique_ptr<VideoRenderer> renderers[] = {std::move(_localRenderer), std::move(_remoteRenderer)};
    if (pc) {
        QCoro::Task<> closing = closeConnection(std::move(pc));
        co_await std::move(closing);
    }
    // A borrowed microphone and camera stay with the link that opened them.
    if (mic && _ownsMic)
        mic->stop();
    if (camera)
        camera->stop();
    for (auto &renderer : renderers)
        if (renderer)
            renderer->clear();
}

QCoro::Task<> WebRtcMedia::closeConnection(std::unique_ptr<PeerSession> pc) {
    try {
        QFuture<PeerStats> reading = pc->stats();
        const PeerStats stats = co_await reading;
        if (_usage)
            _usage->add(DataKind::calls, {.sent = stats.bytesSent, .received = stats.bytesReceived});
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
