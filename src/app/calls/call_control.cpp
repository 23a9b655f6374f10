// The control channel of a one-to-one call and its video: the hello, the
// peer's camera, the handshake that turns a voice call into a video call,
// when video is sent, and the camera and microphone operations of the call
// screens.
#include "calls/call_service.h"

#include "api/json_read.h"
#include "calls/call_logging.h"
#include "calls/group_peer.h"
#include "calls/webrtc_media.h"
#include "platform/call_device_errors.h"

namespace {

Json cameraMessage(bool on) {
    return Json{{"t", "camera"}, {"on", on}};
}

Json acceptMessage(bool camera) {
    return Json{{"t", "video_accept"}, {"camera", camera}};
}

} // namespace

// Sends one message to whoever is in the call: over the single link of a one-to-one call, or over
// each participant's link of a group call. Without a link the message is dropped. In a group a
// failed send is logged and the loop goes on, so one broken link does not keep the message from
// the others.
void CallService::_control(const Json &message) {
    if (!call || !call->group) {
        if (_media)
            _media->sendControl(message);
        return;
    }
    for (const auto &[userId, peer] : _peers) {
        try {
            peer->media->sendControl(message);  // dropped while the peer's channel is not open
        } catch (const std::exception &error) {
            qCDebug(lcCalls).noquote() << "call: control: " + QString::fromUtf8(error.what());
        }
    }
}

void CallService::_onControlOpen() {
    _control(Json{{"t", "hello"}, {"v", 1}, {"camera", _video == VideoState::on && camera}});
}

// Gives the peer helloTime to say hello; repeated calls do not extend a wait that is running. When
// the time runs out, a call with video or an open camera falls back to voice with a notice, and a
// plain voice call goes on with peerHello false, which makes requestVideo refuse. A hello that
// comes later still sets it to true.
void CallService::_awaitHello() {
    if (peerHello || _helloTimer.active())
        return;
    const quint64 generation = _generation;
    _helloTimer = _clock.singleShot(helloTime, [this, generation] {
        if (generation != _generation || peerHello)
            return;
        peerHello = false;  // an older application: no video handshake with it
        if (_video != VideoState::none || camera)
            _backToVoice(QStringLiteral("call_video_old"));
        else
            _changed();
    });
}

// Serves both sides of the handshake, as a call is either asking or being asked. The generation
// keeps an expiry from an earlier call from touching the present one.
void CallService::_restartVideoAsk(std::function<void()> onExpiry) {
    const quint64 generation = _generation;
    _videoAskTimer = _clock.singleShot(videoAskTime, [this, generation, onExpiry = std::move(onExpiry)] {
        if (generation == _generation)
            onExpiry();
    });
}

// Applies one message of the peer according to the present video state, since messages can cross
// on the way. Unknown types are ignored. Branches that return early either changed nothing or went
// through _backToVoice, which has already reported the change; the rest share the _changed call at
// the end.
void CallService::_onControlMessage(const Json &message) {
    const QString type = textValue(member(message, "t")).value_or(QString());
    if (type == QLatin1String("hello")) {
        _helloTimer.cancel();
        peerHello = true;
        peerCamera = isTrue(member(message, "camera"));
        _detach(_updateSending(), "call: send video: ");
    } else if (type == QLatin1String("camera")) {
        if (_video != VideoState::on)
            return;
        peerCamera = isTrue(member(message, "on"));
        _resetStall();
        if (!camera && !peerCamera)
            setVideo(VideoState::none);
    } else if (type == QLatin1String("video_paused")) {
        peerPaused = isTrue(member(message, "on"));
        _resetStall();
    } else if (type == QLatin1String("video_request")) {
        switch (_video) {
        case VideoState::none:
            setVideo(VideoState::asked);
            notice.reset();
            _restartVideoAsk([this] {
                if (_video == VideoState::asked)
                    _backToVoice();
            });
            break;
        // Both sides go to video and send an accept; the accept that then arrives finds video on
        // and only refreshes peerCamera and the sending.
        case VideoState::requesting:  // both asked at once
            _videoAskTimer.cancel();
            setVideo(VideoState::on);
            peerCamera = true;
            _control(acceptMessage(camera));
            _detach(_updateSending(), "call: send video: ");
            break;
        case VideoState::asked:
            break;
        case VideoState::on:
            _control(acceptMessage(camera));
            break;
        }
    } else if (type == QLatin1String("video_accept")) {
        if (_video == VideoState::requesting) {
            _videoAskTimer.cancel();
            setVideo(VideoState::on);
        }
        // An accept for a request that was cancelled or ran out finds no video and is dropped.
        if (_video != VideoState::on)
            return;
        peerCamera = isTrue(member(message, "camera"));
        _resetStall();
        _detach(_updateSending(), "call: send video: ");
    } else if (type == QLatin1String("video_decline")) {
        if (_video == VideoState::requesting)
            _backToVoice(QStringLiteral("call_video_declined"));
        return;
    } else if (type == QLatin1String("video_cancel")) {
        if (_video == VideoState::asked)
            _backToVoice();
        return;
    } else {
        return;
    }
    _changed();
}

QCoro::Task<> CallService::_updateSending() {
    if (call && call->group) {
        // The tasks start as they are made, so the participants are served side by side; the
        // second loop only waits for them to end.
        std::vector<QCoro::Task<>> sends;
        for (const auto &[userId, peer] : _peers)
            sends.push_back(_sendTo(peer));
        for (QCoro::Task<> &send : sends)
            co_await std::move(send);
        co_return;
    }
    const std::shared_ptr<WebRtcMedia> media = _media;
    if (!media)
        co_return;
    try {
        co_await media->sendVideo(_video == VideoState::on && camera && peerHello == true);
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: send video: " + QString::fromUtf8(error.what());
    }
}

// Opens the camera that the caller has already marked as on, and takes the mark back with a notice
// if that fails, so callers read camera afterwards to learn the result. The link is held in a
// local, since the call may end during the wait.
QCoro::Task<> CallService::_openCamera(quint64 generation) {
    const std::shared_ptr<WebRtcMedia> media = _media;
    if (!media)
        co_return;
    std::optional<QString> failure;
    try {
        co_await media->openCamera();
    } catch (const CallCameraDenied &) {
        failure = QStringLiteral("call_camera_denied");
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: camera: " + QString::fromUtf8(error.what());
        failure = QStringLiteral("call_no_camera");
    }
    if (generation != _generation)
        co_return;
    if (!failure) {
        co_await _updateSending();
    } else {
        camera = false;
        _notice(*failure);
        // A group hears that the camera is off. In a one-to-one call video ends if the peer, whose
        // hello must have come for peerCamera to mean anything, has no camera on either.
        if (call && call->group)
            _control(cameraMessage(false));
        else if (_video == VideoState::on && peerHello == true && !peerCamera)
            setVideo(VideoState::none);
    }
    if (generation == _generation)
        _changed();
}

void CallService::_closeCamera() {
    if (_media)
        _detach(_media->closeCamera(), "call: camera: ");
}

// Sends nothing to the peer; callers that have to tell it do so before calling.
void CallService::_backToVoice(std::optional<QString> noticeKey) {
    _videoAskTimer.cancel();
    setVideo(VideoState::none);
    camera = peerCamera = peerPaused = stalled = false;
    if (noticeKey)
        _notice(*noticeKey);
    _closeCamera();
    _changed();
}

QCoro::Task<> CallService::requestVideo() {
    if (!call || call->group || !isLive(phase) || phase == CallPhase::incoming || _video != VideoState::none)
        co_return;
    notice.reset();
    if (peerHello != true) {
        _notice(QStringLiteral("call_video_old"));
        _changed();
        co_return;
    }
    const quint64 generation = _generation;
    setVideo(VideoState::requesting);
    camera = true;
    _changed();
    co_await _openCamera(generation);
    // While the camera opened, the user may have cancelled, or a request from the peer may have
    // turned video on; in both cases no request is due any more.
    if (generation != _generation || _video != VideoState::requesting)
        co_return;
    if (!camera) {  // the camera could not be opened
        setVideo(VideoState::none);
        _changed();
        co_return;
    }
    _control(Json{{"t", "video_request"}});
    // Started after the request is sent, so the time spent on opening the camera does not shorten
    // the peer's time to answer.
    _restartVideoAsk([this] {
        if (_video != VideoState::requesting)
            return;
        _control(Json{{"t", "video_cancel"}});
        _backToVoice(QStringLiteral("call_video_no_answer"));
    });
}

// Works even while the camera is still opening: the peer then gets a cancel without a request and
// ignores it, as nothing was asked.
void CallService::cancelVideoRequest() {
    if (_video != VideoState::requesting)
        return;
    _control(Json{{"t", "video_cancel"}});
    _backToVoice();
}

QCoro::Task<> CallService::acceptVideo(bool withCamera) {
    if (_video != VideoState::asked)
        co_return;
    const quint64 generation = _generation;
    _videoAskTimer.cancel();
    setVideo(VideoState::on);
    camera = withCamera;
    peerCamera = true;
    notice.reset();
    _changed();
    if (withCamera)
        co_await _openCamera(generation);
    if (generation != _generation)
        co_return;
    // Sent after the camera has been tried, so the peer learns whether it really opened.
    _control(acceptMessage(camera));
    co_await _updateSending();
}

void CallService::declineVideo() {
    if (_video != VideoState::asked)
        return;
    _control(Json{{"t", "video_decline"}});
    _backToVoice();
}

QCoro::Task<> CallService::toggleCamera() {
    if (call && call->group) {
        co_await _toggleGroupCamera();
        co_return;
    }
    if (_video != VideoState::on || !_media)
        co_return;
    const quint64 generation = _generation;
    notice.reset();
    if (camera) {
        camera = false;
        _control(cameraMessage(false));
        _closeCamera();
        if (!peerCamera)
            setVideo(VideoState::none);
        _changed();
        co_return;
    }
    camera = true;
    _changed();
    co_await _openCamera(generation);
    // The peer is told only once the camera is open; a failed one was never announced.
    if (generation == _generation && camera)
        _control(cameraMessage(true));
}

QCoro::Task<> CallService::switchCamera() {
    const std::shared_ptr<WebRtcMedia> media = _media;
    if (!camera || !media)
        co_return;
    const quint64 generation = _generation;
    try {
        co_await media->switchCamera();
        if (generation == _generation && call && call->group)
            co_await _updateSending();
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: switch camera: " + QString::fromUtf8(error.what());
    }
    if (generation == _generation)
        _changed();
}

void CallService::toggleMute() {
    muted = !muted;
    if (_media)
        _media->setMuted(muted);
    if (call && call->group) {
        // Every participant's link captures the microphone on its own.
        for (const auto &[userId, peer] : _peers)
            peer->media->setMuted(muted);
        _control(Json{{"t", "mute"}, {"on", muted}});
    }
    _changed();
}
