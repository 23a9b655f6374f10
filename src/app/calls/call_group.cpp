// Group calls: starting, ringing and joining, one media link per remote
// participant with its own signalling chain, the signed group signalling,
// dropping lost participants and the phase derived from the links.
#include "calls/call_service.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_read.h"
#include "calls/audio_call_sounds.h"
#include "calls/call_logging.h"
#include "calls/call_requests.h"
#include "calls/group_peer.h"
#include "calls/webrtc_media.h"

#include <QCoroFuture>

#include <algorithm>

namespace {

QString groupPath(const QString &id, const char *action) {
    return callPath(true, id) + QLatin1Char('/') + QLatin1String(action);
}

// Without a summary, participants stays empty and max keeps its default of 8. With one, peerId is
// the starter, which _showGroupIncoming then replaces with the user who rings.
CallInfo groupInfo(const QString &id, qint64 conversationId, const GroupCallSummary *summary) {
    CallInfo info;
    info.id = id;
    info.conversationId = conversationId;
    info.group = true;
    if (summary) {
        info.peerId = summary->starterId;
        info.video = summary->video;
        info.max = summary->max;
        info.participants = summary->participants;
    }
    return info;
}

// _addPeer calls this once the link is set up and _closePeer calls it again on the way out, so the
// guard keeps the promise from being finished twice.
void finishReady(GroupPeer &peer) {
    if (!peer.ready.future().isFinished())
        peer.ready.finish();
}

} // namespace

// Each co_await can resume after the call was hung up or replaced, so the generation taken once
// the call is placed is compared again before shared state is touched.
QCoro::Task<> CallService::startGroupCall(qint64 conversationId, std::optional<QList<qint64>> ring, bool video) {
    if (isLive(phase))
        throw ApiException(409, QStringLiteral("call_in_progress"), QStringLiteral("call_in_progress"));
    // The id stays empty until the service answers. Meanwhile _onGroupCall queues events of this
    // conversation and _signalTo sends nothing.
    CallInfo info = groupInfo(QString(), conversationId, nullptr);
    info.peerId = _myId();
    info.outgoing = true;
    info.video = video;
    // Listing just the own id keeps _groupPhase in the outgoing phase, which needs fewer than two
    // participants.
    info.participants = {_myId()};
    const std::optional<quint64> placing = co_await _beginOutgoing(std::move(info));
    if (!placing)
        co_return;
    const quint64 generation = *placing;

    Json body = {{"conversation_id", conversationId}};
    // A missing ring list leaves the key out, whereas an empty list is sent as an empty array, so
    // the service can tell the two apart.
    if (ring)
        body["ring"] = Json(std::vector<qint64>(ring->begin(), ring->end()));
    if (video)
        body["video"] = true;
    Json answer;
    // The refusal is carried out of the handler because C++ does not allow co_await inside a catch
    // block.
    std::optional<ApiException> refused;
    try {
        const QString path = QStringLiteral("/api/calls");
        answer = co_await _api.post(path, body);
    } catch (const ApiException &error) {
        refused = error;
    } catch (...) {
        // A failure of an abandoned request must not end a newer call, so only the matching
        // generation is finished. The exception reaches the caller either way.
        if (generation == _generation)
            _finish(std::nullopt);
        throw;
    }
    if (refused) {
        if (generation != _generation)
            co_return;
        if (refused->error != QLatin1String("group_call_exists")) {
            _finish(std::nullopt);
            throw *refused;
        }
        // A call already runs in this conversation: join it, keeping the
        // capture and the camera choice made for this one.
        const auto running = co_await refreshGroupCall(conversationId);
        if (generation != _generation)
            co_return;
        // With no running call to join, the caller gets the refusal that came first.
        if (!running) {
            _finish(std::nullopt);
            throw *refused;
        }
        // The fresh info has outgoing false and takes id, video and participants from the running
        // call, so from here on this side counts as a joiner.
        call = groupInfo(running->id, conversationId, &*running);
        co_await _joinGroup();
        co_return;
    }

    // The summary is read before the servers. If the servers then fail to parse, the id is already
    // known and the call can still be left on the service.
    std::optional<GroupCallSummary> summary;
    Json servers;
    std::exception_ptr unreadable;
    try {
        summary = GroupCallSummary::fromJson(answer.value("group_call", Json()));
        servers = _servers(answer.value("ice_servers", Json()));
    } catch (...) {
        unreadable = std::current_exception();
    }
    // The local call ends first, then the service is told to leave, and the parse error is
    // rethrown last so that it cannot skip the leave.
    if (!summary || unreadable) {
        if (generation == _generation)
            _finish(std::nullopt);
        if (summary) {
            const QString leavePath = groupPath(summary->id, "leave");
            co_await _post(leavePath);
        }
        if (unreadable)
            std::rethrow_exception(unreadable);
        co_return;
    }
    if (generation != _generation) {
        const QString leavePath = groupPath(summary->id, "leave");
        co_await _post(leavePath);  // hung up before the id arrived
        co_return;
    }
    call->id = summary->id;
    call->participants = summary->participants;
    call->max = summary->max;
    groupCalls[conversationId] = *summary;
    _iceServers = std::move(servers);
    // The ringback is requested before the replay, because a replayed event can move the phase out
    // of outgoing and ask the sounds to stop. That stop has to come second.
    auto ringback = _sounds->ringback();
    // The queue is swapped for an empty one before the loop, so an event that onEvent queues again
    // cannot disturb the iteration. The id is set by now, so _onGroupCall can match these events.
    for (auto &[type, data] : std::exchange(_pending, {}))
        onEvent(type, data);
    _changed();
    co_await std::move(ringback);
    if (generation == _generation)
        co_await _applySpeaker();
}

// During a live call only the same id is accepted: if it still rings it is answered, and if it is
// already joined nothing happens. Another id is refused with 409.
QCoro::Task<> CallService::joinGroupCall(qint64 conversationId, QString callId) {
    if (isLive(phase) && call) {
        if (call->id != callId)
            throw ApiException(409, QStringLiteral("call_in_progress"), QStringLiteral("call_in_progress"));
        if (phase == CallPhase::incoming)
            co_await accept();
        co_return;
    }
    // A known summary fills in participants and video at once. Otherwise the info stays bare until
    // the join answer brings the participants.
    const auto known = groupCalls.find(conversationId);
    _begin(groupInfo(callId, conversationId, known == groupCalls.end() ? nullptr : &known->second),
           CallPhase::incoming);
    co_await _joinGroup();
}

// The summary is stored even when another call is live, so the running group call is known for its
// conversation, but it does not ring then.
void CallService::_showGroupIncoming(const GroupCallSummary &summary, qint64 ringingUserId) {
    groupCalls[summary.conversationId] = summary;
    if (isLive(phase)) {
        _changed();
        return;
    }
    CallInfo info = groupInfo(summary.id, summary.conversationId, &summary);
    info.peerId = ringingUserId;
    _begin(std::move(info), CallPhase::incoming);
    _detach(_ringIfVisible(), "call: ring: ");
    // The timer carries the id because by the time it fires the call may have been answered or
    // another one may be ringing.
    _ringTimer = _clock.singleShot(ringTime, [this, id = summary.id] {
        if (phase == CallPhase::incoming && call && call->id == id)
            _finish(QStringLiteral("missed"));
    });
    _changed();
    // The wish to answer is cleared before accept starts, so it applies to one showing of the
    // call.
    if (_answerWhenShown == summary.id) {
        _answerWhenShown.reset();
        _detach(accept(), "call: accept: ");
    }
}

// Needs call to be set with its id. Media and camera are made ready first, then the join is
// posted, and only its answer leads to links, so a peer is never added before there is something
// to send.
QCoro::Task<> CallService::_joinGroup(std::optional<bool> withCamera) {
    const quint64 generation = _generation;
    // The id is copied because the call may be gone when a later decline or leave has to name it.
    const QString id = call->id;
    _ringTimer.cancel();
    // Leaving the incoming phase matters beyond display: _onGroupSignal drops every signal while
    // the call still rings.
    phase = CallPhase::connecting;
    _changed();
    _detach(_sounds->stop(), "call: sound: ");

    // A start that turned into a join already has its media, so the microphone is opened only when
    // there is none.
    if (!_media) {
        _media = _newMedia();
        const std::optional<QString> micError = co_await _openMic();
        // Without a microphone the call is declined rather than left, since no join was posted
        // yet.
        if (micError) {
            if (generation == _generation) {
                _finish(QStringLiteral("failed"), QStringLiteral("err_") + *micError);
                const QString declinePath = groupPath(id, "decline");
                co_await _post(declinePath);
            }
            co_return;
        }
    }
    if (generation != _generation)
        co_return;
    if (withCamera && call->video)
        camera = *withCamera;
    if (camera)
        co_await _openCamera(generation);
    if (generation != _generation)
        co_return;

    std::optional<ApiException> refused;
    bool failed = false;
    try {
        co_await _waitOnline(generation);
        if (generation != _generation)
            co_return;
        const QString joinPath = groupPath(id, "join");
        const Json answer = co_await _api.post(joinPath);
        // The service has already counted this side in, although the call ended here during the
        // request. Without the leave, the others would keep seeing this participant.
        if (generation != _generation) {
            const QString leavePath = groupPath(id, "leave");
            co_await _post(leavePath);
            co_return;
        }
        const auto summary = GroupCallSummary::fromJson(answer.value("group_call", Json()));
        _iceServers = _servers(answer.value("ice_servers", Json()));
        // If the answer holds no readable summary, the participants known before the join are used
        // for the links.
        if (summary) {
            call->participants = summary->participants;
            call->max = summary->max;
            groupCalls[summary->conversationId] = *summary;
        }
        const qint64 me = _myId();
        // The joiner offers to everyone already there. If user 7 joins and the list is 3, 5, 7,
        // links to 3 and 5 are created. A peer that exists already, from an offer that arrived
        // during the join, is kept. The loop walks a copy so that changes to the call's list
        // cannot upset it.
        for (const qint64 userId : QList<qint64>(call->participants))
            if (userId != me && !_peers.contains(userId))
                _addPeer(userId, true);
        _groupPhase();
        _changed();
    } catch (const ApiException &error) {
        refused = error;
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: join: " + QString::fromUtf8(error.what());
        // Unlike a refusal by the service, such an error can come after the join went through, for
        // example from an unreadable answer, so a leave is posted below.
        failed = true;
    }
    if (generation != _generation)
        co_return;
    if (refused) {
        _finish(QStringLiteral("failed"), QStringLiteral("err_") + refused->error);
    } else if (failed) {
        _finish(QStringLiteral("failed"));
        const QString leavePath = groupPath(id, "leave");
        co_await _post(leavePath);
    }
}

// Comparing the pointer and not just the user id matters because _onGroupSignal can close a peer
// and add a new one for the same user. Work left from the old one must not touch the new link.
bool CallService::_current(const PeerPtr &peer, quint64 generation) const {
    const auto found = _peers.find(peer->userId);
    return generation == _generation && found != _peers.end() && found->second == peer;
}

// The peer enters _peers before connect, so that callbacks fired while connecting already pass
// _current. Its ready promise is finished after connect, which holds queued jobs back until then.
CallService::PeerPtr CallService::_addPeer(qint64 userId, bool offerer) {
    std::shared_ptr<WebRtcMedia> media = _newMedia();
    // Links use the capture of _media instead of opening devices of their own.
    if (_media)
        media->useCaptureOf(*_media);
    media->setMuted(muted);
    auto peer = std::make_shared<GroupPeer>(userId, media, offerer);
    peer->order = ++_peersAdded;
    _peers.emplace(userId, peer);
    // The limits depend on the number of peers, so the existing links are adjusted too, not just
    // the new one.
    _shareVideo();

    const quint64 generation = _generation;
    // The callbacks hold the peer weakly: the link belongs to the peer.
    const std::weak_ptr<GroupPeer> weak = peer;
    // Wraps an action so that it runs only while the peer is alive, still the one in _peers and
    // part of the same call. Late callbacks of a closed link are dropped here.
    auto ifCurrent = [this, generation, weak](auto action) {
        return [this, generation, weak, action](auto &&...args) {
            if (const PeerPtr current = weak.lock(); current && _current(current, generation))
                action(current, std::forward<decltype(args)>(args)...);
        };
    };
    WebRtcMedia::Callbacks callbacks;
    callbacks.onControl = ifCurrent([this](const PeerPtr &current, const Json &message) {
        _onPeerControl(current, message);
    });
    callbacks.onControlOpen = ifCurrent([this](const PeerPtr &current) { _onPeerControlOpen(current); });
    callbacks.onIce = ifCurrent([this](const PeerPtr &current, const Json &candidate) {
        _detach(_signalTo(current->userId, iceSignal, candidate), "call: signaling: ");
    });
    callbacks.onLink = ifCurrent([this](const PeerPtr &current, CallLink link) { _onPeerLink(current, link); });
    callbacks.onChange = ifCurrent([this](const PeerPtr &) { _changed(); });
    // A failed connect is logged and the peer stays. Its ready promise is still finished below,
    // otherwise jobs in its queue would wait until the peer is closed.
    try {
        media->connect(_iceServers, std::move(callbacks));
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote()
            << QStringLiteral("call: connection with %1: ").arg(userId) + QString::fromUtf8(error.what());
    }
    finishReady(*peer);
    if (offerer)
        _offerTo(peer, false);
    _changed();
    return peer;
}

// Jobs go through the peer's own queue, so a slow participant does not hold up the others. The
// peer is captured weakly because it owns the queue, and a strong capture would keep it alive
// through its own jobs.
void CallService::_enqueuePeer(const PeerPtr &peer, Job job) {
    const quint64 generation = _generation;
    const std::weak_ptr<GroupPeer> weak = peer;
    QFuture<void> ready = peer->ready.future();
    const qint64 userId = peer->userId;
    _detach(peer->queue.append([this, generation, weak, ready, userId, job = std::move(job)]() -> QCoro::Task<> {
        // _closePeer finishes the promise as well, so a job waiting here wakes up and then stops
        // at the _current check.
        co_await ready;
        const PeerPtr current = weak.lock();
        if (!current || !_current(current, generation))
            co_return;
        // An error ends this job alone, and the jobs behind it still run.
        try {
            co_await job();
        } catch (const std::exception &error) {
            qCDebug(lcCalls).noquote()
                << QStringLiteral("call: signaling with %1: ").arg(userId) + QString::fromUtf8(error.what());
        }
    }),
            "call: signaling: ");
}

void CallService::_offerTo(const PeerPtr &peer, bool iceRestart) {
    const std::shared_ptr<WebRtcMedia> media = peer->media;
    const qint64 userId = peer->userId;
    _enqueuePeer(peer, [this, media, userId, iceRestart]() -> QCoro::Task<> {
        const Json offer = co_await media->createOffer(iceRestart);
        co_await _signalTo(userId, offerSignal, offer);
    });
}

void CallService::_onGroupSignal(const Json &data, const Json &payload) {
    // Echoes of the own user and signals that arrive while the call rings are dropped, as no link
    // may start before the call is answered.
    const auto from = truncatedInt(member(data, "from"));
    if (!from || *from == _myId() || phase == CallPhase::incoming)
        return;
    const QString signal = textValue(member(data, "signal")).value_or(QString());
    const auto found = _peers.find(*from);
    PeerPtr peer = found == _peers.end() ? nullptr : found->second;
    // The job below runs later, when the call may have changed, so it checks the signature against
    // this copy.
    const CallInfo info = *call;
    if (signal == offerSignal) {
        // Only a participant of the call as this side knows it may offer:
        // anyone else would be sent this side's microphone.
        if (!info.participants.contains(*from)) {
            qCDebug(lcCalls).noquote() << QStringLiteral("call: offer from %1, not a participant").arg(*from);
            return;
        }
        // If users 3 and 8 offer at once, 3 ignores the offer from 8, while 8 closes its own peer
        // and answers 3. An offer that was already answered has settled the link, so a late
        // counter-offer is ignored.
        if (peer && peer->offerer) {
            // Both sides offered: the lower user id keeps its offer.
            if (peer->answered || _myId() < *from)
                return;
            _closePeer(*from);
            peer = nullptr;
        }
        // An existing peer that did not offer is reused, which lets the ICE restart offers of the
        // other side act on the same link.
        if (!peer)
            peer = _addPeer(*from, false);
        const std::shared_ptr<WebRtcMedia> media = peer->media;
        const qint64 sender = *from;
        _enqueuePeer(peer, [this, info, media, sender, payload]() -> QCoro::Task<> {
            // A bad offer is dropped: it ends neither the link nor the call.
            if (!co_await _verifiedGroup(info, sender, offerSignal, payload))
                co_return;
            const Json answer = co_await media->acceptOffer(payload);
            co_await _signalTo(sender, answerSignal, answer);
        });
    } else if (signal == answerSignal && peer && peer->offerer) {
        // Answers count only on links where this side offered. Unlike a bad offer, an answer that
        // fails the check ends the whole call through _authenticGroup.
        const qint64 sender = *from;
        const std::weak_ptr<GroupPeer> weak = peer;
        _enqueuePeer(peer, [this, info, weak, sender, payload]() -> QCoro::Task<> {
            if (!co_await _authenticGroup(info, sender, answerSignal, payload))
                co_return;
            const PeerPtr current = weak.lock();
            if (!current)
                co_return;
            co_await current->media->acceptAnswer(payload);
            // Set only after the answer was accepted. If acceptAnswer throws, the offer still
            // counts as open and may yield to one from a lower user id.
            current->answered = true;
        });
    } else if (signal == iceSignal && peer) {
        const std::shared_ptr<WebRtcMedia> media = peer->media;
        // WebRTC needs the remote description before a candidate can be added, so candidates queue
        // behind the offer or answer that came first.
        _enqueuePeer(peer, [media, payload]() -> QCoro::Task<> { co_await media->addIce(payload); });
    }
}

// An error during the check counts as not verified. False also comes back when the call changed
// meanwhile, so callers that act on false must compare the generation themselves.
QCoro::Task<bool> CallService::_verifiedGroup(CallInfo info, qint64 senderId, QString signal, Json payload) {
    const quint64 generation = _generation;
    bool trusted = false;
    try {
        trusted = co_await _signer.verifyGroup(senderId, info.id, signal, payload);
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: verify: " + QString::fromUtf8(error.what());
    }
    if (generation != _generation)
        co_return false;
    if (!trusted)
        qCDebug(lcCalls).noquote() << QStringLiteral("call: group call signal not signed by %1").arg(senderId);
    co_return trusted;
}

QCoro::Task<bool> CallService::_authenticGroup(CallInfo info, qint64 senderId, QString signal, Json payload) {
    const quint64 generation = _generation;
    // Copied before info is moved into the check, as the leave path needs it afterwards.
    const QString id = info.id;
    QCoro::Task<bool> check = _verifiedGroup(std::move(info), senderId, std::move(signal), std::move(payload));
    if (co_await std::move(check))
        co_return true;
    // Here false may only mean that the call is over, and finishing then would hit a newer one.
    if (generation != _generation)
        co_return false;
    _finish(QStringLiteral("failed"), QStringLiteral("call_not_authentic"));
    const QString leavePath = groupPath(id, "leave");
    co_await _post(leavePath);
    co_return false;
}

QCoro::Task<> CallService::_signalTo(qint64 recipientId, QString signal, Json payload) {
    if (!call || call->id.isEmpty())
        co_return;
    const QString id = call->id;
    // Offers and answers are signed for this call and recipient, while candidates go out as they
    // are. Signing suspends, so the generation is checked again before sending.
    if (signal != iceSignal) {
        const quint64 generation = _generation;
        payload = co_await _signer.signGroup(id, recipientId, signal, payload);
        if (generation != _generation)
            co_return;
    }
    _send(Json{{"type", "call_signal"},
               {"call_id", id.toStdString()},
               {"signal", signal.toStdString()},
               {"payload", std::move(payload)},
               {"to", recipientId}});
}

void CallService::_onPeerLink(const PeerPtr &peer, CallLink link) {
    peer->link = link;
    if (link == CallLink::connected) {
        peer->cancelTimers();
        peer->wasConnected = true;
        // Only the first connection sets the start. Later reconnects keep it, and _groupPhase uses
        // it to tell recovering from connecting.
        if (!startedAt)
            startedAt = _clock.now();
    } else if (link == CallLink::disconnected || link == CallLink::failed) {
        // Each new loss report replaces the pending restart, so a link that goes from disconnected
        // to failed restarts at once instead of waiting out the longer delay.
        peer->restartTimer.cancel();
        const std::weak_ptr<GroupPeer> weak = peer;
        // The peer may have been closed or replaced while a timer ran, and then this returns null.
        auto held = [this, weak]() -> PeerPtr {
            const PeerPtr current = weak.lock();
            const auto found = current ? _peers.find(current->userId) : _peers.end();
            return found != _peers.end() && found->second == current ? current : nullptr;
        };
        // Only the side that offered restarts, so the two ends do not send competing offers. The
        // other side waits for the new offer.
        if (peer->offerer) {
            const auto delay = link == CallLink::failed ? Clock::Duration{0} : iceRestartDelay;
            peer->restartTimer = _clock.singleShot(delay, [this, held] {
                if (const PeerPtr current = held())
                    _offerTo(current, true);
            });
        }
        // A running drop timer is left alone, so the time counts from the first loss and changes
        // between disconnected and failed do not extend it. Only a connection cancels it.
        if (!peer->dropTimer.active()) {
            peer->dropTimer = _clock.singleShot(peerDropTime, [this, held] {
                if (const PeerPtr current = held())
                    _closePeer(current->userId);
                _groupPhase();
                _changed();
            });
        }
    }
    _groupPhase();
    _changed();
}

void CallService::_closePeer(qint64 userId) {
    const auto found = _peers.find(userId);
    if (found == _peers.end())
        return;
    const PeerPtr peer = found->second;
    // Erased before the media is closed, so that callbacks fired during the close fail the
    // _current check. The local pointer keeps the peer alive until the end.
    _peers.erase(found);
    peer->cancelTimers();
    finishReady(*peer);
    _detach(_close(peer->media), "call: close: ");
    // The remaining links can share the video limits among fewer peers.
    _shareVideo();
    _changed();
}

void CallService::_closePeers() {
    // _closePeer erases the entry, so the loop takes the first one anew each time instead of
    // holding an iterator.
    while (!_peers.empty())
        _closePeer(_peers.begin()->first);
}

// A ringing call is left alone: it leaves the incoming phase by being answered or ended, not
// through link changes.
void CallService::_groupPhase() {
    if (!call || !isLive(phase) || phase == CallPhase::incoming)
        return;
    // The checks go from strongest to weakest: one connected link is enough for active, and a call
    // that once connected is recovering. An own call with just this user in it, size 1, stays
    // outgoing, and a second participant makes it connecting.
    CallPhase next = CallPhase::connecting;
    const bool anyConnected = std::any_of(_peers.begin(), _peers.end(), [](const auto &entry) {
        return entry.second->link == CallLink::connected;
    });
    if (anyConnected)
        next = CallPhase::active;
    else if (startedAt)
        next = CallPhase::recovering;
    else if (call->outgoing && call->participants.size() < 2)
        next = CallPhase::outgoing;
    if (phase == CallPhase::outgoing && next != CallPhase::outgoing)
        _detach(_sounds->stop(), "call: sound: ");
    phase = next;
}

void CallService::_shareVideo() {
    const int remote = static_cast<int>(_peers.size());
    for (const auto &[userId, peer] : _peers) {
        // Computed from the base limits and not from the current ones, so repeated calls do not
        // shrink the video further and further.
        const VideoLimits shared = peer->media->baseLimits().share(remote);
        if (shared != peer->media->limits())
            peer->media->setLimits(shared);
    }
}

void CallService::_onGroupCall(const Json &data) {
    const auto summary = GroupCallSummary::fromJson(data.value("group_call", Json()));
    if (!summary)
        return;
    const bool ended = isTrue(member(data, "ended"));
    const bool liveGroup = call && isLive(phase) && call->group;
    // Until the service has given the id, nobody can tell whether this event concerns the call
    // being placed, so it waits for the replay in startGroupCall.
    if (liveGroup && call->id.isEmpty() && call->conversationId == summary->conversationId) {
        _pending.emplace_back(QStringLiteral("group_call"), data);
        return;
    }
    if (ended)
        groupCalls.erase(summary->conversationId);
    else
        groupCalls[summary->conversationId] = *summary;
    if (liveGroup && call->id == summary->id) {
        if (ended) {
            // A call that ever connected is completed. One placed here that never connected is
            // missed, and one joined without a connection is failed.
            QString ending = QStringLiteral("failed");
            if (startedAt)
                ending = QStringLiteral("completed");
            else if (call->outgoing)
                ending = QStringLiteral("missed");
            _finish(ending);
            return;
        }
        call->participants = summary->participants;
        call->max = summary->max;
        if (phase != CallPhase::incoming) {
            // The ids are collected first because _closePeer erases from _peers. Newcomers get no
            // link here, as they send their offer when they join.
            std::vector<qint64> gone;
            for (const auto &[userId, peer] : _peers)
                if (!summary->participants.contains(userId))
                    gone.push_back(userId);
            for (const qint64 userId : gone)
                _closePeer(userId);
            _groupPhase();
        }
    }
    _changed();
}

void CallService::_onGroupEvent(const QString &type, const Json &data) {
    if (type == QLatin1String("group_call")) {
        _onGroupCall(data);
    } else if (type == QLatin1String("group_call_incoming")) {
        const auto summary = GroupCallSummary::fromJson(data.value("group_call", Json()));
        // When caller_id is missing or not a number, the starter is taken as the one who rings.
        if (summary)
            _showGroupIncoming(*summary, truncatedInt(member(data, "caller_id")).value_or(summary->starterId));
    } else if (call && isLive(phase) && call->group && !call->id.isEmpty() &&
               textValue(member(data, "id")) == call->id) {
        if (type == QLatin1String("group_call_ring_end") && phase == CallPhase::incoming) {
            // A ring that ended for another reason closes without an outcome.
            const bool missed = textValue(member(data, "reason")) == QStringLiteral("missed");
            _finish(missed ? std::optional<QString>(QStringLiteral("missed")) : std::nullopt);
        } else if (type == QLatin1String("group_call_left")) {
            _finish(std::nullopt);
        }
    }
}

QCoro::Task<std::optional<GroupCallSummary>> CallService::refreshGroupCall(qint64 conversationId) {
    const auto known = groupCalls.find(conversationId);
    // Copied before the request, since the map can change while it runs.
    const std::optional<GroupCallSummary> before =
        known == groupCalls.end() ? std::nullopt : std::optional<GroupCallSummary>(known->second);
    std::optional<GroupCallSummary> now;
    try {
        const QString path = QStringLiteral("/api/conversations/%1/call").arg(conversationId);
        const Json answer = co_await _api.get(path);
        now = GroupCallSummary::fromJson(answer);
    } catch (const std::exception &error) {
        qCDebug(lcCalls).noquote() << "call: group call: " + QString::fromUtf8(error.what());
        // A failed request says nothing about the call, so the known summary is kept and returned.
        co_return before;
    }
    if (now)
        groupCalls[conversationId] = *now;
    else
        groupCalls.erase(conversationId);
    const auto idOf = [](const std::optional<GroupCallSummary> &summary) {
        return summary ? summary->id : QString();
    };
    // Reports a change only for a different id or participant count, for example from 2 to 3, so
    // that repeated refreshes stay quiet.
    if (idOf(before) != idOf(now) || (now && before->participants.size() != now->participants.size()))
        _changed();
    co_return now;
}

// Does nothing until the call has its id. Request errors are not caught here and reach the caller.
QCoro::Task<> CallService::inviteToGroupCall(QList<qint64> userIds) {
    if (!call || !call->group || call->id.isEmpty() || userIds.isEmpty())
        co_return;
    const QString path = groupPath(call->id, "invite");
    const Json body = {{"user_ids", std::vector<qint64>(userIds.begin(), userIds.end())}};
    co_await _api.post(path, body);
}
