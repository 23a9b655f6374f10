// How a call begins and ends, hang-up and its outcomes, the serial chain,
// waiting for the realtime channel and ringing.
#include "calls/call_service.h"

#include "api/api_exception.h"
#include "calls/audio_call_sounds.h"
#include "calls/call_logging.h"
#include "calls/call_requests.h"
#include "calls/ready_gate.h"
#include "calls/webrtc_media.h"
#include "crypto/serial_chain.h"
#include "api/json.h"

#include <stdexcept>

// Moves the controller to a new call. The new generation makes steps still waiting for an earlier
// call stop, and the fresh gate and chain keep this call's signalling apart from jobs queued
// before it. The media link is not made here, so jobs queued from now on wait at the gate.
void CallService::_begin(CallInfo info, CallPhase first) {
    // Without this, the timer of a call that ended moments ago would fire _toIdle and wipe the new
    // call.
    _endedTimer.cancel();
    ++_generation;
    // Both flags are read before info is moved from.
    const bool videoCall = info.video;
    const bool groupCall = info.group;
    call = std::move(info);
    phase = first;
    muted = speaker = minimized = false;
    startedAt.reset();
    _stopPath();
    outcome.reset();
    errorKey.reset();
    _iceServers = Json::array();
    _pending.clear();
    _linkReady = std::make_shared<ReadyGate>();
    _chain = std::make_shared<SerialChain>();
    _resetVideo();
    videoUsed = false;
    // Must follow _resetVideo and the clearing of videoUsed, which would undo it. A one-to-one
    // video call counts as having used video from the start; a group call just marks the camera as
    // wanted.
    if (videoCall) {
        if (!groupCall)
            setVideo(VideoState::on);
        camera = true;
    }
}

// Leaves videoUsed alone, since it describes the whole call and not the present state of its
// video.
void CallService::_resetVideo() {
    _helloTimer.cancel();
    _videoAskTimer.cancel();
    _noticeTimer.cancel();
    _video = VideoState::none;
    camera = peerCamera = peerPaused = stalled = false;
    peerHello.reset();
    notice.reset();
    // No frame total equals -1, so the first reading of a call counts as progress and not as a
    // standstill.
    _lastFrames = -1;
    _sameFrames = 0;
}

void CallService::_notice(const QString &key) {
    notice = key;
    _noticeTimer = _clock.singleShot(noticeTime, [this] {
        notice.reset();
        _changed();
    });
}

// Takes its own share of the link, so the link lives until closing is done even though _media has
// already been emptied.
QCoro::Task<> CallService::_close(std::shared_ptr<WebRtcMedia> media) {
    try {
        co_await media->close();
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: close: " + QString::fromUtf8(error.what());
    }
}

// The single way out of a call. With an ending, the call stays on show in the ended phase for
// endedTime; without one it goes straight to idle. The service is not told here; hangup does that
// itself.
void CallService::_finish(std::optional<QString> ending, std::optional<QString> failureKey) {
    ++_generation;
    _ringTimer.cancel();
    _giveUpTimer.cancel();
    _iceRestartTimer.cancel();
    _endedTimer.cancel();
    _helloTimer.cancel();
    _videoAskTimer.cancel();
    _stopPath();
    _pending.clear();
    // Jobs still waiting for a link would otherwise wait for good. The generation has already
    // moved on, so they wake, see that and return without running.
    _linkReady->open();
    _closePeers();
    // The link closes at once, even while a signalling job waits (on the
    // service, say): the microphone stops now. The job under way may still
    // hold the link, so the chain keeps it until that job has ended; the
    // jobs queued behind it see the new generation.
    if (std::shared_ptr<WebRtcMedia> media = std::move(_media)) {
        _detach(_close(media), "call: close: ");
        _chain->append([media]() -> QCoro::Task<> { co_return; });
    }
    _detach(_sounds->stop(), "call: sound: ");
    if (!ending) {
        _toIdle();
    } else {
        phase = CallPhase::ended;
        outcome = std::move(ending);
        errorKey = std::move(failureKey);
        _endedTimer = _clock.singleShot(endedTime, [this] { _toIdle(); });
    }
    _changed();
}

void CallService::_toIdle() {
    phase = CallPhase::idle;
    call.reset();
    muted = speaker = minimized = false;
    startedAt.reset();
    outcome.reset();
    errorKey.reset();
    _resetVideo();
    pictureInPicture = false;
    _changed();
}

// Works out the outcome from the phase, ends the call here first and then tells the service, so a
// slow or failing request does not hold up the end of the call on this side.
QCoro::Task<> CallService::hangup() {
    if (!call || !isLive(phase))
        co_return;
    const bool ringing = phase == CallPhase::incoming;
    const bool withVideo = videoUsed;
    const CallInfo ended = *call;
    QString result;
    // A call in recovery that was connected before has startedAt and ends as completed; one still
    // connecting has none and ends as failed.
    if (phase == CallPhase::outgoing)
        result = QStringLiteral("cancelled");
    else if (ringing)
        result = QStringLiteral("declined");
    else
        result = startedAt ? QStringLiteral("completed") : QStringLiteral("failed");
    _finish(result);
    // Without an id there is no path to post to, so the call ends on this side alone.
    if (ended.id.isEmpty())
        co_return;
    const QString base = callPath(ended.group, ended.id);
    std::optional<Json> body;
    QString request;
    if (ringing) {
        request = base + QStringLiteral("/decline");
    } else if (ended.group) {
        request = base + QStringLiteral("/leave");
    } else {
        request = base + QStringLiteral("/end");
        if (withVideo)
            body = Json{{"video", true}};
    }
    co_await _post(request, body);
}

// Queues a signalling job for the present call. Gate, chain and generation are captured now, so a
// job queued for one call cannot slip into the next.
void CallService::_enqueue(Job job) {
    const quint64 generation = _generation;
    auto ready = _linkReady;
    auto chain = _chain;
    // The chain starts the step at once or after the steps before it; its
    // task need not be awaited.
    chain->append([this, generation, ready, job = std::move(job)]() -> QCoro::Task<> {
        co_await *ready;
        // Checked after the wait, because _finish also opens the gate and the job must not run for
        // a call that has ended.
        if (generation != _generation)
            co_return;
        try {
            // A failure is caught within the step, so one bad signal is logged and does not reach
            // the chain as an error.
            co_await job();
        } catch (const std::exception &error) {
            qCDebug(lcCalls).noquote() << "call: signaling: " + QString::fromUtf8(error.what());
        }
    });
}

// Polls every 200 ms for up to 8 seconds, then throws. It also returns quietly when the generation
// moved on, so a caller must compare the generation again before it takes the return to mean that
// the channel is up.
QCoro::Task<> CallService::_waitOnline(quint64 generation) {
    const auto deadline = _clock.monotonicMs() + onlineWait.count();
    while (true) {
        if (_online() || generation != _generation)
            co_return;
        if (_clock.monotonicMs() >= deadline)
            break;
        ReadyGate pause;
        const TimerHandle wake = _clock.singleShot(onlinePoll, [&pause] { pause.open(); });
        co_await pause;
    }
    throw ApiException(0, QStringLiteral("call_no_connection"), QStringLiteral("call_no_connection"));
}

// A value that is not an array gives an empty list, but a single entry that is not an object
// rejects the whole list by throwing.
Json CallService::_servers(const Json &value) {
    Json servers = Json::array();
    if (!value.is_array())
        return servers;
    for (const Json &entry : value) {
        if (!entry.is_object())
            throw std::runtime_error("an ICE server entry is not a map");
        servers.push_back(entry);
    }
    return servers;
}

QCoro::Task<> CallService::_ringIfVisible() {
    const quint64 generation = _generation;
    const bool allowed = co_await _mayRing();
    // Permission may arrive after the call was answered or ended, so the phase is tested as well
    // as the generation: answering changes the phase.
    if (!allowed || generation != _generation || phase != CallPhase::incoming)
        co_return;
    co_await _sounds->ring();
}
