// One-to-one calls: placing, ringing and answering, the dispatch of call
// events, and the signed signalling of the media link.
#include "calls/call_service.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_read.h"
#include "calls/audio_call_sounds.h"
#include "calls/call_logging.h"
#include "calls/call_requests.h"
#include "calls/ready_gate.h"
#include "calls/webrtc_media.h"
#include "platform/call_device_errors.h"

namespace {

QString textOf(const Json &data, const char *key) {
    return textValue(member(data, key)).value_or(QString());
}

} // namespace

// Turns a failure into an error key instead of throwing, so callers can await their next steps
// outside a handler; no value means the microphone is open.
QCoro::Task<std::optional<QString>> CallService::_openMic() {
    // The call may end while the microphone is looked for, and its link go:
    // the link stays until its opening has seen that it was closed.
    const std::shared_ptr<WebRtcMedia> media = _media;
    try {
        co_await media->openMic();
    } catch (const CallMicMissing &) {
        co_return QStringLiteral("call_no_mic");
    } catch (...) {
        co_return QStringLiteral("call_mic");
    }
    co_return std::nullopt;
}

// Sets up the call on this side before the service hears of it. It gives back the call's
// generation, or no value when the call ended while a device was being opened, and throws the
// microphone's error key. A camera failure does not stop the call: _openCamera clears camera and
// the call goes on.
QCoro::Task<std::optional<quint64>> CallService::_beginOutgoing(CallInfo info) {
    _begin(std::move(info), CallPhase::outgoing);
    const quint64 generation = _generation;
    _media = _newMedia();
    _changed();

    const std::optional<QString> micError = co_await _openMic();
    if (micError) {
        if (generation == _generation)
            _finish(std::nullopt);
        throw ApiException(0, *micError, *micError);
    }
    if (generation != _generation)
        co_return std::nullopt;
    if (call->video) {
        co_await _openCamera(generation);
        if (generation != _generation)
            co_return std::nullopt;
    }
    co_return generation;
}

QCoro::Task<> CallService::startCall(qint64 conversationId, qint64 peerId, bool video) {
    if (isLive(phase))
        throw ApiException(409, QStringLiteral("call_in_progress"), QStringLiteral("call_in_progress"));
    CallInfo info;
    info.conversationId = conversationId;
    info.peerId = peerId;
    info.outgoing = true;
    info.video = video;
    const std::optional<quint64> placing = co_await _beginOutgoing(std::move(info));
    if (!placing)
        co_return;
    const quint64 generation = *placing;

    Json body = {{"conversation_id", conversationId}};
    if (video)
        body["video"] = true;
    Json answer;
    try {
        answer = co_await _api.post(QStringLiteral("/api/calls"), body);
    } catch (...) {
        if (generation == _generation)
            _finish(std::nullopt);
        throw;
    }
    const Json *placed = member(answer, "call");
    const QString id = placed ? textOf(*placed, "id") : QString();
    const QString endPath = callPath(false, id) + QStringLiteral("/end");
    Json servers;
    // A coroutine may not await inside a handler, so the failure is kept here and the service is
    // told after the handler has closed.
    std::exception_ptr unreadable;
    try {
        if (id.isEmpty())
            throw ApiException(0, QStringLiteral("bad_answer"), QStringLiteral("the service gave no call id"));
        servers = _servers(answer.value("ice_servers", Json()));
    } catch (...) {
        unreadable = std::current_exception();
    }
    if (unreadable) {
        // The service may hold a call that this side cannot run: end it there.
        if (generation == _generation)
            _finish(std::nullopt);
        if (!id.isEmpty())
            co_await _post(endPath);
        std::rethrow_exception(unreadable);
    }
    if (generation != _generation) {
        co_await _post(endPath);  // hung up before the id arrived
        co_return;
    }

    // From here on onEvent handles events at once; until now it queued them, as it could not tell
    // which call they meant.
    call->id = id;
    if (const auto phone = placed ? textValue(member(*placed, "callee_phone")) : std::nullopt; phone && !phone->isEmpty())
        call->peerPhone = *phone;
    // Must be in place before the replay, since a queued acceptance opens the link with it.
    _iceServers = std::move(servers);
    // The ringback request goes first, so that an acceptance replayed below
    // stops it.
    auto ringback = _sounds->ringback();
    for (auto &[type, data] : std::exchange(_pending, {}))
        onEvent(type, data);
    _changed();
    co_await std::move(ringback);
    if (generation == _generation)
        co_await _applySpeaker();
}

// Shows a call only when this side is free and the event names this user; a missing callee_id
// matches nobody.
void CallService::_showIncoming(const Json &data) {
    if (isLive(phase) || truncatedInt(member(data, "callee_id")) != _myId())
        return;
    const QString id = textOf(data, "id");
    if (id.isEmpty())
        return;  // a call without an id could never be answered or ended
    CallInfo info;
    info.id = id;
    info.conversationId = truncatedInt(member(data, "conversation_id")).value_or(0);
    info.peerId = truncatedInt(member(data, "caller_id")).value_or(0);
    info.outgoing = false;
    if (const auto phone = textValue(member(data, "caller_phone")); phone && !phone->isEmpty())
        info.peerPhone = *phone;
    info.video = isTrue(member(data, "video"));
    _begin(std::move(info), CallPhase::incoming);
    _detach(_ringIfVisible(), "call: ring: ");
    // Only rings out the call it was started for: a call that was answered, ended or replaced
    // fails the phase or id test.
    _ringTimer = _clock.singleShot(ringTime, [this, id] {
        if (phase == CallPhase::incoming && call && call->id == id)
            _finish(QStringLiteral("missed"));
    });
    _changed();
    if (_answerWhenShown == id) {
        _answerWhenShown.reset();
        _detach(accept(), "call: accept: ");
    }
}

// Answers in a fixed order: microphone, camera, connection to the service, accept request, link.
// The service hears of the acceptance only when the microphone works, so a failure there can still
// decline. The generation is compared again after these waits, because the call can end during any
// of them.
QCoro::Task<> CallService::accept(bool withCamera) {
    if (phase != CallPhase::incoming || !call)
        co_return;
    if (call->group) {
        co_await _joinGroup(withCamera);
        co_return;
    }
    const quint64 generation = _generation;
    const QString id = call->id;
    const QString base = callPath(false, id);
    _ringTimer.cancel();
    phase = CallPhase::connecting;
    if (call->video)
        camera = withCamera;
    _changed();
    _detach(_sounds->stop(), "call: sound: ");
    _media = _newMedia();

    const std::optional<QString> micError = co_await _openMic();
    if (micError) {
        if (generation == _generation) {
            _finish(QStringLiteral("failed"), QStringLiteral("err_") + *micError);
            const QString decline = base + QStringLiteral("/decline");
            co_await _post(decline);
        }
        co_return;
    }

    if (generation == _generation && camera)
        co_await _openCamera(generation);
    if (generation != _generation)
        co_return;
    std::optional<ApiException> refused;
    bool failed = false;
    try {
        co_await _waitOnline(generation);
        if (generation != _generation)
            co_return;
        const QString acceptPath = base + QStringLiteral("/accept");
        const Json answer = co_await _api.post(acceptPath);
        // The call ended here while the service was accepting it, so the service is told to end it
        // as well.
        if (generation != _generation) {
            const QString end = base + QStringLiteral("/end");
            co_await _post(end);
            co_return;
        }
        _openLink(_servers(answer.value("ice_servers", Json())));
    } catch (const ApiException &error) {
        refused = error;
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: accept: " + QString::fromUtf8(error.what());
        failed = true;
    }
    if (generation != _generation)
        co_return;
    // A refusal ends the call here only. Other failures, such as a link that does not open, can
    // follow an acceptance that the service has already recorded, so they also send an end.
    if (refused) {
        _finish(QStringLiteral("failed"), QStringLiteral("err_") + refused->error);
    } else if (failed) {
        _finish(QStringLiteral("failed"));
        const QString end = base + QStringLiteral("/end");
        co_await _post(end);
    }
}

// A notification can be tapped before the call's event has arrived. The id is then kept,
// onRealtimeReady is started, and _showIncoming accepts the call when it appears. While another
// call is live the tap is ignored.
void CallService::answerFromNotification(const QString &callId) {
    if (phase == CallPhase::incoming && call && call->id == callId) {
        _detach(accept(), "call: accept: ");
    } else if (!isLive(phase)) {
        _answerWhenShown = callId;
        _detach(onRealtimeReady(), "call: sync: ");
    }
}

// Sorts events by what they may concern. Incoming and group events come first because they need no
// matching current call; the rest apply only to the live call whose id they carry, or wait in
// _pending while an outgoing call has no id yet. An acceptance that overtakes the answer to
// startCall, for example, is queued and replayed there.
void CallService::onEvent(const QString &type, const Json &data) {
    if (type == QLatin1String("call_incoming")) {
        _showIncoming(data);
        return;
    }
    if (type.startsWith(QLatin1String("group_call"))) {
        _onGroupEvent(type, data);
        return;
    }
    if (!call || !isLive(phase))
        return;
    if (call->id.isEmpty()) {
        _pending.emplace_back(type, data);
        return;
    }
    if (textOf(data, "id") != call->id)
        return;
    if (type == QLatin1String("call_accepted")) {
        if (call->outgoing)
            _detach(_onAccepted(), "call: connection: ");
    } else if (type == QLatin1String("call_signal")) {
        _onSignal(data);
    } else if (type == QLatin1String("call_ended")) {
        // A missing outcome counts as failed; answered_elsewhere is passed on as no outcome, and
        // other values go through unchanged.
        std::optional<QString> ending = textValue(member(data, "outcome"));
        if (!ending)
            ending = QStringLiteral("failed");
        else if (*ending == QLatin1String("answered_elsewhere"))
            ending.reset();
        _finish(ending);
    }
}

QCoro::Task<> CallService::_onAccepted() {
    if (phase != CallPhase::outgoing)
        co_return;
    const quint64 generation = _generation;
    // Set before anything else, so a second acceptance fails the test above.
    phase = CallPhase::connecting;
    _changed();
    _detach(_sounds->stop(), "call: sound: ");
    bool linked = false;
    try {
        _openLink(_iceServers);
        linked = true;
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: connection: " + QString::fromUtf8(error.what());
    }
    if (!linked) {
        if (generation == _generation)
            co_await hangup();
        co_return;
    }
    // The caller makes the offer; the callee's _onSignal answers it. The generation is compared
    // again because the offer takes time and the call may be gone.
    _enqueue([this, generation]() -> QCoro::Task<> {
        const Json offer = co_await _media->createOffer();
        if (generation == _generation)
            co_await _signal(offerSignal, offer);
    });
}

// Connects the media link and routes its callbacks into this service. Each callback carries the
// generation of its call, so a late one from an ended call does nothing. The gate is opened last:
// if connect throws, that step is not reached and the caller handles the failure.
void CallService::_openLink(const Json &iceServers) {
    if (!_media)
        return;
    const quint64 generation = _generation;
    WebRtcMedia::Callbacks callbacks;
    callbacks.onControl = [this, generation](const Json &message) {
        if (generation == _generation)
            _onControlMessage(message);
    };
    callbacks.onControlOpen = [this, generation] {
        if (generation == _generation)
            _onControlOpen();
    };
    callbacks.onIce = [this, generation](const Json &candidate) {
        if (generation == _generation)
            _detach(_signal(iceSignal, candidate), "call: signaling: ");
    };
    callbacks.onLink = [this, generation](CallLink link) {
        if (generation == _generation)
            _onLink(link);
    };
    callbacks.onChange = [this, generation] {
        if (generation == _generation)
            _changed();
    };
    _media->connect(iceServers, std::move(callbacks));
    _linkReady->open();
}

void CallService::_onSignal(const Json &data) {
    const Json *payloadValue = member(data, "payload");
    if (!payloadValue || !payloadValue->is_object())
        return;
    Json payload = *payloadValue;
    if (call->group) {
        _onGroupSignal(data, payload);
        return;
    }
    const QString signal = textOf(data, "signal");
    const quint64 generation = _generation;
    // Roles are fixed: the side that was called takes offers, the side that placed the call takes
    // answers, and a signal for the wrong role is dropped. The signature is checked first, so an
    // offer or answer that fails it does not reach the link.
    if (signal == offerSignal && !call->outgoing) {
        _enqueue([this, generation, payload]() -> QCoro::Task<> {
            const bool trusted = co_await _authentic(*call, offerSignal, payload);
            if (!trusted)
                co_return;
            const Json answer = co_await _media->acceptOffer(payload);
            if (generation == _generation)
                co_await _signal(answerSignal, answer);
        });
    } else if (signal == answerSignal && call->outgoing) {
        _enqueue([this, payload]() -> QCoro::Task<> {
            const bool trusted = co_await _authentic(*call, answerSignal, payload);
            if (trusted)
                co_await _media->acceptAnswer(payload);
        });
    } else if (signal == iceSignal) {
        _enqueue([this, payload]() -> QCoro::Task<> { co_await _media->addIce(payload); });
    }
}

// Checks the signature of a signal and ends the call when it does not hold. An error while
// checking counts as a failed check. If the call ended meanwhile the answer is also false, but
// nothing more is ended. The arguments are copies because the call id is still needed for the end
// request after _finish.
QCoro::Task<bool> CallService::_authentic(CallInfo info, QString signal, Json payload) {
    const quint64 generation = _generation;
    bool trusted = false;
    try {
        trusted = co_await _signer.verify(info.peerId, info.id, signal, payload);
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: verify: " + QString::fromUtf8(error.what());
    }
    if (generation != _generation)
        co_return false;
    if (trusted)
        co_return true;
    qCDebug(lcCalls).noquote() << "call:  not signed by the peer";
    _finish(QStringLiteral("failed"), QStringLiteral("call_not_authentic"));
    const QString end = callPath(false, info.id) + QStringLiteral("/end");
    co_await _post(end);
    co_return false;
}

QCoro::Task<> CallService::_signal(QString signal, Json payload) {
    if (!call || call->id.isEmpty())
        co_return;
    const QString id = call->id;
    // Offers and answers are signed together with the call id; candidates go out as they are.
    // Signing waits, so the call may have ended by the time it is done, and then nothing is sent.
    if (signal != iceSignal) {
        const quint64 generation = _generation;
        payload = co_await _signer.sign(id, signal, payload);
        if (generation != _generation)
            co_return;
    }
    _send(Json{{"type", "call_signal"},
               {"call_id", id.toStdString()},
               {"signal", signal.toStdString()},
               {"payload", std::move(payload)}});
}
