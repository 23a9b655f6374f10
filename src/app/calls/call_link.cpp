// The one-to-one link's states (recovery and giving up), the watch over its
// path and the peer's video, and the re-synchronisation with the service's
// current call.
#include "calls/call_service.h"

#include "api/api_client.h"
#include "api/json_read.h"
#include "calls/call_logging.h"
#include "calls/call_requests.h"
#include "calls/webrtc_media.h"

void CallService::_onLink(CallLink link) {
    switch (link) {
    case CallLink::failed:
        // A failed link is acted on from whatever phase the call is in, and the restart is due
        // without delay.
        phase = CallPhase::recovering;
        _armRecovery(Clock::Duration::zero());
        break;
    case CallLink::disconnected:
        // A drop matters just for a running call. While still connecting, or already recovering,
        // the timers and phase stay as they are.
        if (phase != CallPhase::active)
            return;
        phase = CallPhase::recovering;
        // The short delay gives the link time to come back by itself; connected then cancels the
        // restart.
        _armRecovery(iceRestartDelay);
        break;
    case CallLink::connected:
        _giveUpTimer.cancel();
        _iceRestartTimer.cancel();
        // Set at the first connection alone, so a recovered link neither restarts the call's clock
        // nor repeats the report to the service from here.
        if (!startedAt) {
            startedAt = _clock.now();
            _sendConnected();
        }
        phase = CallPhase::active;
        _watchPath();
        _awaitHello();
        break;
    }
    _changed();
}

// Plans a restart and sets the limit for the whole recovery. Say the link drops at 0 s: a restart
// is due at 3 s and the hang-up at 30 s. If it fails at 2 s, the restart moves forward to 2 s
// while the hang-up stays at 30 s.
void CallService::_armRecovery(Clock::Duration delay) {
    _iceRestartTimer.cancel();
    // The side that placed the call makes the new offer; the other side just waits, so the two do
    // not send competing offers.
    if (call && call->outgoing)
        _iceRestartTimer = _clock.singleShot(delay, [this] { _restartIce(); });
    // A limit already running is kept, as starting it anew at each failure could put off the
    // hang-up without end.
    if (!_giveUpTimer.active())
        _giveUpTimer = _clock.singleShot(giveUpTime, [this] { _detach(hangup(), "call: hangup: "); });
}

// The media link answers a restart with a new session of its own (new ICE
// credentials and candidates); the callee's link follows when the offer
// carries them.
void CallService::_restartIce() {
    // The generation is compared again after the offer is made, since the call may end during that
    // wait and its offer must not go out under a later call.
    const quint64 generation = _generation;
    _enqueue([this, generation]() -> QCoro::Task<> {
        const Json offer = co_await _media->createOffer(true);
        if (generation == _generation)
            co_await _signal(offerSignal, offer);
    });
}

void CallService::_sendConnected() {
    _send(Json{{"type", "call_connected"}, {"call_id", call->id.toStdString()}});
}

// Reads the path at once and then every 3 seconds. On a reconnection the running timer is kept;
// its captured generation still fits, because _begin and _finish both stop it.
void CallService::_watchPath() {
    const quint64 generation = _generation;
    auto read = [this, generation] { _detach(_readPath(generation), "call: path: "); };
    read();
    if (!_pathTimer.active())
        _pathTimer = _clock.periodic(pathPoll, read);
}

QCoro::Task<> CallService::_readPath(quint64 generation) {
    try {
        co_await _checkFrames(generation);
        // The local share keeps the link alive across the wait even if the call ends and _media is
        // emptied.
        const std::shared_ptr<WebRtcMedia> media = _media;
        if (!media || generation != _generation)
            co_return;
        const std::optional<CallPath> now = co_await media->path();
        if (generation != _generation || !now)
            co_return;
        // The comparison includes the round-trip time, so a step from 41 to 42 ms counts as a new
        // path. The first path notifies the whole call view, later ones just what shows the path.
        if (path != now) {
            const bool known = path.has_value();
            path = now;
            if (!known)
                _changed();
            else if (!_disposed)
                Q_EMIT pathChanged();
        }
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: path: " + QString::fromUtf8(error.what());
    }
}

// Judges whether the peer's picture has frozen by comparing frame totals between polls. When no
// moving picture is expected, standing totals mean nothing and an earlier stall is cleared.
QCoro::Task<> CallService::_checkFrames(quint64 generation) {
    if (_video != VideoState::on || !peerCamera || peerPaused) {
        if (stalled)
            _resetStall();
        co_return;
    }
    qint64 total = 0;
    if (const std::shared_ptr<WebRtcMedia> media = _media)
        total = co_await media->framesReceived();
    if (generation != _generation)
        co_return;
    // Totals of 120, 150, 150, 150 give counts of 0, 0, 1, 2, so the picture is stalled at the
    // fourth reading, about 6 seconds after the last progress. One new frame puts the count back
    // to 0.
    _sameFrames = total == _lastFrames ? _sameFrames + 1 : 0;
    _lastFrames = total;
    const bool nowStalled = _sameFrames >= 2;
    if (nowStalled != stalled) {
        stalled = nowStalled;
        _changed();
    }
}

void CallService::_resetStall() {
    stalled = false;
    _sameFrames = 0;
    _lastFrames = -1;
}

void CallService::_stopPath() {
    _pathTimer.cancel();
    // Forgetting the path makes the next reading count as the first, which notifies the whole view
    // again.
    path.reset();
}

// Compares the local call with the one the service reports and ends, advances or repairs the local
// one. A failed request changes nothing, so a network error does not end a running call.
QCoro::Task<> CallService::onRealtimeReady() {
    if (call && call->group && isLive(phase)) {
        co_await _groupCatchUp();
        co_return;
    }
    const quint64 generation = _generation;
    Json current;
    try {
        current = co_await _api.get(QStringLiteral("/api/calls/current"));
    } catch (const std::exception &) {
        co_return;
    }
    if (generation != _generation)
        co_return;
    const bool ringing = textValue(member(current, "state")) == QStringLiteral("ringing");
    // A call on show in the ended phase is not live, so a new ringing call can still be picked up
    // below.
    if (call && isLive(phase)) {
        // A call without an id cannot be matched with the service's answer, so it is left alone.
        if (call->id.isEmpty())
            co_return;
        if (textValue(member(current, "id")) == call->id) {
            if (phase == CallPhase::incoming && !ringing) {
                _finish(std::nullopt);  // answered elsewhere, or over
            } else if (phase == CallPhase::outgoing && !ringing) {
                co_await _onAccepted();  // accepted while events were missed
            } else {
                // The service may have missed the first report while the channel was down, so it
                // is sent again for a call that has connected.
                if (startedAt)
                    _sendConnected();
                // Signals may have been lost too; the calling side sends a fresh offer to get an
                // unfinished link going.
                if (call->outgoing && (phase == CallPhase::connecting || phase == CallPhase::recovering))
                    _restartIce();
            }
            co_return;
        }
        // The service reports another call or none, so this one is over: unanswered it was missed,
        // otherwise startedAt decides between completed and failed.
        if (call->outgoing && phase == CallPhase::outgoing)
            _finish(QStringLiteral("missed"));
        else
            _finish(startedAt ? QStringLiteral("completed") : QStringLiteral("failed"));
        co_return;
    }
    if (ringing)
        _showIncoming(current);
    else
        co_await _groupRinging(generation);
    // Cleared once the service's answer has been handled, so a stored value does not carry over to
    // a call shown later.
    _answerWhenShown.reset();
}

QCoro::Task<> CallService::_groupRinging(quint64 generation) {
    Json current;
    std::optional<GroupCallSummary> summary;
    try {
        current = co_await _api.get(QStringLiteral("/api/group-calls/current"));
        summary = GroupCallSummary::fromJson(current);
    } catch (const std::exception &) {
        co_return;
    }
    // A call may have begun during the request; it must be neither covered by a ringing screen nor
    // left on the service.
    if (generation != _generation || isLive(phase) || !summary)
        co_return;
    if (isTrue(member(current, "ringing"))) {
        _showGroupIncoming(*summary, summary->starterId);
    } else if (summary->participants.contains(_myId())) {
        // The service counts this user in a call that this device does not run.
        const QString leave = callPath(true, summary->id) + QStringLiteral("/leave");
        co_await _post(leave);
    }
}

// The group counterpart of the comparison above. It needs a current call, whose id it reads at
// once, and leaves the call unchanged when the request fails.
QCoro::Task<> CallService::_groupCatchUp() {
    if (call->id.isEmpty())
        co_return;
    const quint64 generation = _generation;
    Json current;
    std::optional<GroupCallSummary> summary;
    try {
        current = co_await _api.get(QStringLiteral("/api/group-calls/current"));
        summary = GroupCallSummary::fromJson(current);
    } catch (const std::exception &) {
        co_return;
    }
    if (generation != _generation)
        co_return;
    const bool ringingHere = phase == CallPhase::incoming;
    if (summary && summary->id == call->id) {
        if (ringingHere && !isTrue(member(current, "ringing")))
            _finish(std::nullopt);  // answered elsewhere, or no longer ringing here
        else
            _onGroupCall(Json{{"group_call", current}});
        co_return;
    }
    // A call that was just ringing disappears without an outcome, while one that had been joined
    // shows how it ended.
    if (ringingHere)
        _finish(std::nullopt);
    else
        _finish(startedAt ? QStringLiteral("completed") : QStringLiteral("failed"));
}
