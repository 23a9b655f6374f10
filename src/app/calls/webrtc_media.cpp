#include "calls/webrtc_media.h"

#include "calls/control_message.h"
#include "calls/ice_servers.h"
#include "calls/sdp_adjust.h"
#include "state/data_usage.h"

#include <QCoroFuture>
#include <QDebug>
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
}

QCoro::Task<> WebRtcMedia::openMic() {
    _micClaimed = !_closed;
    co_return;
}

void WebRtcMedia::connect(const Json &iceServers, Callbacks callbacks) {
    if (_closed)
        return;
    _callbacks = std::move(callbacks);
    PeerConfig config{flatIceServers(iceServers, _relay), _relay, _sources};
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
        if (!_closed && _callbacks.onChange)
            _callbacks.onChange();
    };
    _pc = _engine.createSession(config, std::move(events));
    _pc->setMicrophoneEnabled(_micClaimed && !_muted);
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

bool WebRtcMedia::hasCamera() const {
    return _captureSource ? _captureSource->hasCamera() : _cameraOpen;
}

void WebRtcMedia::applySend() {
    if (_pc && !_closed)
        _pc->setCameraSending(_wantVideo && hasCamera());
}

QCoro::Task<> WebRtcMedia::openCamera() {
    return _steps.append([this]() -> QCoro::Task<> {
        if (_closed || _cameraOpen)
            co_return;
        _cameraOpen = true;
        applySend();
        if (_callbacks.onChange)
            _callbacks.onChange();
    });
}

QCoro::Task<> WebRtcMedia::closeCamera() {
    return _steps.append([this]() -> QCoro::Task<> {
        _wantVideo = false;
        const bool wasOpen = std::exchange(_cameraOpen, false);
        applySend();
        if (wasOpen && !_closed && _callbacks.onChange)
            _callbacks.onChange();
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
    _muted = muted;
    if (_pc && !_closed)
        _pc->setMicrophoneEnabled(_micClaimed && !muted);
}

void WebRtcMedia::setLimits(const VideoLimits &limits) {
    if (limits == _limits)
        return;
    _limits = limits;
    _steps.append([this]() -> QCoro::Task<> {
        if (_pc && !_closed)
            _pc->setEncoderLimits(_limits);
        co_return;
    });
}

void WebRtcMedia::useCaptureOf(WebRtcMedia &other) {
    _captureSource = &other;
    _micClaimed = other._micClaimed;
    _speaker = other._speaker;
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
    if (!pc)
        co_return;
    try {
        const PeerStats stats = co_await pc->stats();
        if (_usage)
            _usage->add(DataKind::calls, {.sent = stats.bytesSent, .received = stats.bytesReceived});
    } catch (const std::exception &error) {
        qDebug().noquote() << "call: data used:" << error.what();
    }
    try {
        co_await pc->close();
    } catch (const std::exception &error) {
        qDebug().noquote() << "call: close connection:" << error.what();
    }
}
