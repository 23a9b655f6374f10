// The control channels of a group call: each participant's hello, camera,
// pause and mute, the video sent to each participant, and the own camera.
#include "calls/call_service.h"

#include "api/json_read.h"
#include "calls/call_logging.h"
#include "calls/group_peer.h"
#include "calls/webrtc_media.h"

namespace {

Json helloMessage(bool camera) {
    return Json{{"t", "hello"}, {"v", 1}, {"camera", camera}};
}

// Errors are logged and swallowed, so one broken channel does not interrupt the caller.
void sendOn(GroupPeer &peer, const Json &message) {
    try {
        peer.media->sendControl(message);
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: control: " + QString::fromUtf8(error.what());
    }
}

} // namespace

// A new peer knows nothing of this side yet, so camera and mute state are sent as soon as the
// channel opens.
void CallService::_onPeerControlOpen(const PeerPtr &peer) {
    sendOn(*peer, helloMessage(camera));
    sendOn(*peer, Json{{"t", "mute"}, {"on", muted}});
}

void CallService::_onPeerControl(const PeerPtr &peer, const Json &message) {
    const QString type = textValue(member(message, "t")).value_or(QString());
    if (type == QLatin1String("mute")) {
        peer->muted = isTrue(member(message, "on"));
    } else if (type == QLatin1String("hello")) {
        // A reply carries "re" and gets no reply itself, otherwise two sides would greet each
        // other forever.
        if (!isTrue(member(message, "re"))) {
            Json reply = helloMessage(camera);
            reply["re"] = true;
            sendOn(*peer, reply);
        }
        peer->cameraKnown = true;
        peer->camera = isTrue(member(message, "camera"));
        _detach(_sendTo(peer), "call: send video: ");
    } else if (type == QLatin1String("camera")) {
        // The exchange yields the old value, so video sending starts only with the first message
        // that reveals the peer's camera state.
        const bool known = std::exchange(peer->cameraKnown, true);
        peer->camera = isTrue(member(message, "on"));
        // Switching the camera on cancels an earlier pause.
        if (peer->camera)
            peer->paused = false;
        if (!known)
            _detach(_sendTo(peer), "call: send video: ");
    } else if (type == QLatin1String("video_paused")) {
        peer->paused = isTrue(member(message, "on"));
    } else {
        return;
    }
    _changed();
}

QCoro::Task<> CallService::_sendTo(PeerPtr peer) {
    try {
        // Video goes only to peers whose camera state is known. With the own camera off, the same
        // call passes false.
        co_await peer->media->sendVideo(camera && peer->cameraKnown);
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote()
            << QStringLiteral("call: send video to %1: ").arg(peer->userId) + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> CallService::_toggleGroupCamera() {
    if (!isLive(phase) || phase == CallPhase::incoming || !_media)
        co_return;
    const quint64 generation = _generation;
    notice.reset();
    if (!camera) {
        camera = true;
        _changed();
        co_await _openCamera(generation);
        // The camera may be off again after the await, so peers hear of it only if it is still on.
        if (generation == _generation && camera)
            _control(Json{{"t", "camera"}, {"on", true}});
        co_return;
    }
    camera = false;
    _control(Json{{"t", "camera"}, {"on", false}});
    _changed();
    try {
        // Sending is updated on the links before the capture they use is closed.
        co_await _updateSending();
        if (generation == _generation && _media)
            co_await _media->closeCamera();
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: camera: " + QString::fromUtf8(error.what());
    }
}
