// The controller's construction, notifications and the small operations of
// the call screens and the platform.
#include "calls/call_service.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "calls/audio_call_sounds.h"
#include "calls/call_logging.h"
#include "calls/ready_gate.h"
#include "calls/webrtc_media.h"
#include "crypto/serial_chain.h"
#include "api/json.h"

// The API client and the clock are held by reference and must outlive the controller. Gate and
// chain exist from the start, so code that uses them need not test for null before the first call.
CallService::CallService(ApiClient &api, Send send, Online online, MyId myId, NewMedia newMedia,
                         std::unique_ptr<AudioCallSounds> sounds, E2EECallSigner signer, MayRing mayRing,
                         Clock &clock)
    : _api(api),
      _send(std::move(send)),
      _online(std::move(online)),
      _myId(std::move(myId)),
      _newMedia(std::move(newMedia)),
      _sounds(std::move(sounds)),
      _signer(signer),
      _mayRing(std::move(mayRing)),
      _clock(clock),
      _linkReady(std::make_shared<ReadyGate>()),
      _chain(std::make_shared<SerialChain>()) {}

// Defined here because the header just declares AudioCallSounds, and destroying its unique_ptr
// needs the full type.
CallService::~CallService() = default;

void CallService::_changed() {
    if (!_disposed)
        Q_EMIT changed();
}

// Path and body are taken by value, so they live in the coroutine while it waits. A failure is
// logged and not passed on, so the caller cannot tell whether the service was reached.
QCoro::Task<> CallService::_post(QString path, std::optional<Json> body) {
    try {
        co_await _api.post(path, std::move(body));
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: " + path + ": " + QString::fromUtf8(error.what());
    }
}

void CallService::_detach(QCoro::Task<> task, const char *prefix) {
    runDetached(std::move(task), lcCalls(), prefix);
}

void CallService::setVideo(VideoState state) {
    _video = state;
    // Stays set when video is turned off again; hangup reads it to tell the service that the call
    // had video.
    if (state == VideoState::on)
        videoUsed = true;
}

bool CallService::cameraBusy() const {
    return isLive(phase) && camera;
}

void CallService::minimize() {
    // An incoming call has to stay in view until it is answered or declined.
    if (!isLive(phase) || phase == CallPhase::incoming)
        return;
    minimized = true;
    _changed();
}

void CallService::expand() {
    minimized = false;
    _changed();
}

void CallService::setPictureInPicture(bool on) {
    if (on == pictureInPicture)
        return;
    pictureInPicture = on;
    // Leaving picture-in-picture during a call brings back the full call screen.
    if (!on && isLive(phase))
        minimized = false;
    _changed();
}

void CallService::speakerFromSystem(const QString &callId, bool on) {
    // A report for another call is ignored, and so is one that repeats the present state, which
    // avoids a needless notification.
    if (!isLive(phase) || !call || call->id != callId || speaker == on)
        return;
    speaker = on;
    if (_media)
        _media->speakerChanged(on);
    _changed();
}

QCoro::Task<> CallService::_applySpeaker() {
    try {
        if (_media)
            _media->setSpeaker(speaker);
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: speaker: " + QString::fromUtf8(error.what());
    }
    co_return;
}

// Ringing is tried again on return, because _mayRing may have refused it earlier.
void CallService::onAppResumed() {
    if (phase == CallPhase::incoming)
        _detach(_ringIfVisible(), "call: ring: ");
    _changed();
}

void CallService::reset() {
    // This covers the ended phase too, so the closing screen is cut short.
    if (phase != CallPhase::idle)
        _finish(std::nullopt);
}

void CallService::dispose() {
    reset();
    _endedTimer.cancel();
    _stopPath();
    // Set last, so that listeners still hear of the change to idle made by reset.
    _disposed = true;
}
