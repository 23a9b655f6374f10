// The one-to-one link's states (recovery and giving up) and the
// re-synchronisation with the service's current call.
#include "calls/call_service.h"

#include "api/api_client.h"
#include "api/json_read.h"
#include "calls/webrtc_media.h"

void CallService::_onLink(CallLink link) {
    switch (link) {
    case CallLink::failed:
        phase = CallPhase::recovering;
        _armRecovery(Clock::Duration::zero());
        break;
    case CallLink::disconnected:
        if (phase != CallPhase::active)
            return;
        phase = CallPhase::recovering;
        _armRecovery(iceRestartDelay);
        break;
    case CallLink::connected:
        _giveUpTimer.cancel();
        _iceRestartTimer.cancel();
        if (!startedAt) {
            startedAt = _clock.now();
            _sendConnected();
        }
        phase = CallPhase::active;
        break;
    }
    _changed();
}

void CallService::_armRecovery(Clock::Duration delay) {
    _iceRestartTimer.cancel();
    if (call && call->outgoing)
        _iceRestartTimer = _clock.singleShot(delay, [this] { _restartIce(); });
    if (!_giveUpTimer.active())
        _giveUpTimer = _clock.singleShot(giveUpTime, [this] { _detach(hangup(), "call: hangup: "); });
}

void CallService::_restartIce() {
    const quint64 generation = _generation;
    _enqueue([this, generation]() -> QCoro::Task<> {
        const Json offer = co_await _media->createOffer(true);
        if (generation == _generation) {
            const QString signal = QStringLiteral("offer");
            co_await _signal(signal, offer);
        }
    });
}

void CallService::_sendConnected() {
    _send(Json{{"type", "call_connected"}, {"call_id", call->id.toStdString()}});
}

QCoro::Task<> CallService::onRealtimeReady() {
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
    if (call && isLive(phase)) {
        if (call->id.isEmpty())
            co_return;
        if (textValue(member(current, "id")) == call->id) {
            if (phase == CallPhase::incoming && !ringing) {
                _finish(std::nullopt);  // answered elsewhere, or over
            } else if (phase == CallPhase::outgoing && !ringing) {
                co_await _onAccepted();  // accepted while events were missed
            } else {
                if (startedAt)
                    _sendConnected();
                if (call->outgoing && (phase == CallPhase::connecting || phase == CallPhase::recovering))
                    _restartIce();
            }
            co_return;
        }
        if (call->outgoing && phase == CallPhase::outgoing)
            _finish(QStringLiteral("missed"));
        else
            _finish(startedAt ? QStringLiteral("completed") : QStringLiteral("failed"));
        co_return;
    }
    if (ringing)
        _showIncoming(current);
    _answerWhenShown.reset();
}
