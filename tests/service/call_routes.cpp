// The one-to-one call endpoints (POST /api/calls, accept, decline, end, GET
// /api/calls/current) and the call events of the realtime channel. Signals
// travel only between the two parties of a live call; a call placed in a
// group conversation and the signals of a group call go to the group calls.
#include "call_routes.h"

#include "api/json_read.h"
#include "conversation_routes.h"
#include "group_call_routes.h"
#include "realtime_hub.h"

#include <QTimer>

Json CallStore::Record::toJson() const {
    Json json = {{"id", id.toStdString()},
                 {"state", state.toStdString()},
                 {"conversation_id", conversationId},
                 {"caller_id", callerId},
                 {"callee_id", calleeId}};
    // Written only when true, so a reader must take a missing "video" as an audio call.
    if (video)
        json["video"] = true;
    return json;
}

// Makes no checks of its own: placeCall has already ruled out blocked and busy parties. Ids count
// upward, as in "call-7" followed by "call-8".
CallStore::Record &CallStore::place(qint64 conversationId, qint64 callerId, qint64 calleeId, bool video) {
    const QString id = QStringLiteral("call-%1").arg(_nextId++);
    Record &call = _calls[id];
    call = Record{.id = id,
                  .conversationId = conversationId,
                  .callerId = callerId,
                  .calleeId = calleeId,
                  .video = video,
                  .state = QStringLiteral("ringing")};
    // The timer holds the id and looks the call up again, so it does nothing if the call was
    // accepted or ended meanwhile. Passing this as context makes Qt drop the timer when the store
    // is destroyed.
    QTimer::singleShot(ringTime, this, [this, id] {
        const auto found = _calls.find(id);
        if (found != _calls.end() && found->second.state == QLatin1String("ringing"))
            end(found->second, QStringLiteral("missed"));
    });
    return call;
}

CallStore::Record &CallStore::forParty(const ServiceRequest &request) {
    const auto found = _calls.find(request.params.at(QStringLiteral("id")));
    // A call of other people gets the same answer as an unknown id, so an outsider cannot find out
    // which calls exist. Both parties pass; the handlers narrow that down where only the callee
    // may act.
    if (found == _calls.end() || !found->second.hasParty(*request.userId))
        throw ServiceRefusal(404, "not_found");
    return found->second;
}

CallStore::Record *CallStore::liveCallOf(qint64 userId) {
    // Ended calls stay in the map, hence the test for live ones. The first match is enough,
    // because placeCall refuses a new call while either party has one.
    for (auto &[id, call] : _calls)
        if (call.live() && call.hasParty(userId))
            return &call;
    return nullptr;
}

const CallStore::Record *CallStore::find(const QString &id) const {
    const auto found = _calls.find(id);
    return found == _calls.end() ? nullptr : &found->second;
}

void writeCallRecord(LoopbackService &service, qint64 conversationId, qint64 callerId, const QString &outcome,
                     qint64 durationSeconds, bool video, const QList<qint64> &participants) {
    // When the conversation is gone the call still ends, just without a record in the history.
    if (!service.conversations().find(conversationId))
        return;
    auto *conversation = &service.conversations().at(conversationId);
    const Json record = {{"event", "call"},
                         {"outcome", outcome.toStdString()},
                         {"duration_seconds", durationSeconds},
                         {"video", video},
                         {"participants", std::vector<qint64>(participants.begin(), participants.end())}};
    // The record travels as JSON text inside the message's "text", so a client has to parse it a
    // second time. The author is the caller, whoever ended the call.
    const Json message = service.conversations().addMessage(*conversation, callerId,
                                                            {{"kind", "system"}, {"text", record.dump()}});
    // Members who have left get no push.
    for (const auto &member : conversation->members)
        if (!member.leftAt)
            service.realtime().push(member.userId, QStringLiteral("message"), message);
}

// Does not check whether the call has already ended; a second run would write a second record. The
// callers check first: the timer and declineCall for "ringing", endCall for a live call.
void CallStore::end(Record &call, const QString &outcome, std::optional<qint64> byUserId) {
    call.state = QStringLiteral("ended");
    call.outcome = outcome;
    // Counts from acceptance, without the ringing. A call accepted at 12:00:05 and ended at
    // 12:01:10 lasts 65 seconds; one never accepted lasts 0.
    const qint64 seconds = call.acceptedAt ? call.acceptedAt->secsTo(QDateTime::currentDateTimeUtc()) : 0;
    QList<qint64> participants{call.callerId};
    // The callee took part only if the call was accepted, so a missed or declined call lists the
    // caller alone.
    if (call.acceptedAt)
        participants << call.calleeId;
    // A call placed as audio is recorded as video if the hang-up reported video.
    writeCallRecord(_service, call.conversationId, call.callerId, outcome, seconds, call.video || call.endedWithVideo,
                    participants);
    const Json event = {{"id", call.id.toStdString()}, {"outcome", outcome.toStdString()}};
    // Whoever ended the call is left out, having the answer to the request already. With no
    // byUserId, as when ringing times out, neither id equals it and both parties are told.
    for (const qint64 party : {call.callerId, call.calleeId})
        if (party != byUserId)
            _service.realtime().push(party, QStringLiteral("call_ended"), event);
}

namespace {

// The other member of a direct conversation in which the caller may call.
qint64 calleeFor(LoopbackService &service, const ServiceRequest &request, qint64 conversationId) {
    const auto *conversation = service.conversations().find(conversationId);
    if (!conversation)
        throw ServiceRefusal(404, "not_found");
    if (!conversation->isActiveMember(*request.userId))
        throw ServiceRefusal(403, "not_member");
    if (conversation->kind != QLatin1String("direct"))
        throw ServiceRefusal(400, "call_not_direct");
    // If the other member has left, the loop finds nobody and the call is refused as unavailable.
    for (const auto &member : conversation->members)
        if (member.userId != *request.userId && conversation->isActiveMember(member.userId))
            return member.userId;
    throw ServiceRefusal(409, "call_unavailable");
}

ServiceResponse placeCall(LoopbackService &service, const ServiceRequest &request) {
    const Json body = request.json();
    const auto conversationId = truncatedInt(member(body, "conversation_id"));
    if (!conversationId)
        throw ServiceRefusal(400, "bad_request");
    const auto *conversation = service.conversations().find(*conversationId);
    // Only an active member of a group is sent on to the group calls. Everyone else falls through
    // to calleeFor, which picks the refusal: 404 for an unknown conversation, 403 for a
    // non-member.
    if (conversation && conversation->kind == QLatin1String("group") && conversation->isActiveMember(*request.userId))
        return startGroupCall(service, request, *conversationId);
    const qint64 callerId = *request.userId;
    const qint64 calleeId = calleeFor(service, request, *conversationId);
    CallStore &calls = service.calls();
    if (calls.blockedBetween(callerId, calleeId))
        throw ServiceRefusal(403, "blocked");
    // The caller's own call is tested first, so a caller already in a call hears
    // "call_in_progress" even when the callee is busy too.
    if (calls.liveCallOf(callerId))
        throw ServiceRefusal(409, "call_in_progress");
    if (calls.liveCallOf(calleeId))
        throw ServiceRefusal(409, "call_busy");
    const auto &call = calls.place(*conversationId, callerId, calleeId, isTrue(member(body, "video")));
    service.realtime().push(calleeId, QStringLiteral("call_incoming"), call.toJson());
    // The caller gets the ICE servers now, the callee only in the answer to accepting.
    return ServiceResponse::json(201, {{"call", {{"id", call.id.toStdString()}}}, {"ice_servers", calls.iceServers}});
}

ServiceResponse acceptCall(LoopbackService &service, const ServiceRequest &request) {
    CallStore &calls = service.calls();
    auto &call = calls.forParty(request);
    // forParty lets the caller through as well, but nobody can accept a call they placed.
    if (*request.userId != call.calleeId)
        throw ServiceRefusal(403, "forbidden");
    // Also catches a second accept and one that comes after the ringing has timed out.
    if (call.state != QLatin1String("ringing"))
        throw ServiceRefusal(409, "call_unavailable");
    // Leaving "ringing" disarms the timer set in place(). The time noted next starts the duration
    // and makes the callee a participant in the record.
    call.state = QStringLiteral("active");
    call.acceptedAt = QDateTime::currentDateTimeUtc();
    service.realtime().push(call.callerId, QStringLiteral("call_accepted"), {{"id", call.id.toStdString()}});
    return ServiceResponse::json(200, {{"ice_servers", calls.iceServers}});
}

ServiceResponse declineCall(LoopbackService &service, const ServiceRequest &request) {
    auto &call = service.calls().forParty(request);
    if (*request.userId != call.calleeId)
        throw ServiceRefusal(403, "forbidden");
    // Declining a call that is no longer ringing changes nothing and still answers 200, so a
    // repeated or late decline does no harm.
    if (call.state == QLatin1String("ringing"))
        service.calls().end(call, QStringLiteral("declined"), call.calleeId);
    return ServiceResponse::json(200, Json::object());
}

ServiceResponse endCall(LoopbackService &service, const ServiceRequest &request) {
    auto &call = service.calls().forParty(request);
    // When both parties hang up at about the same time, the second request finds the call ended
    // and gets a plain 200, without another record or event.
    if (!call.live())
        return ServiceResponse::json(200, Json::object());
    // An empty body is valid and skips the parsing. The flag has to be set before end() runs,
    // which reads it for the record.
    if (!request.body.isEmpty())
        call.endedWithVideo = isTrue(member(request.json(), "video"));
    // What the other party is told: a call that never connected was missed
    // by the callee, or cancelled by the callee's hang-up.
    QString outcome = QStringLiteral("completed");
    if (call.state == QLatin1String("ringing"))
        outcome = *request.userId == call.callerId ? QStringLiteral("missed") : QStringLiteral("declined");
    service.calls().end(call, outcome, *request.userId);
    return ServiceResponse::json(200, Json::object());
}

// A signal goes on to the other party of a live call of the sender's only.
void relaySignal(LoopbackService &service, qint64 senderId, const Json &frame) {
    const auto id = textValue(member(frame, "call_id"));
    const auto *call = id ? service.calls().find(*id) : nullptr;
    // An id that is not a one-to-one call is offered to the group calls; if they do not take it,
    // the check below drops the frame.
    if (!call && service.groupCalls().relay(senderId, frame))
        return;
    // Frames that do not qualify are dropped silently; the sender gets no error.
    if (!call || !call->live() || !call->hasParty(senderId))
        return;
    // The signal and its payload are passed on unread; a missing one becomes null.
    Json event = {{"id", call->id.toStdString()},
                  {"signal", frame.value("signal", Json())},
                  {"payload", frame.value("payload", Json())}};
    service.realtime().push(call->otherParty(senderId), QStringLiteral("call_signal"), event);
}

} // namespace

// The routes keep the default access, and their handlers dereference the request's user id without
// a test, so they must run only for a signed-in user.
void addCallRoutes(LoopbackService &service) {
    service.route("POST", QStringLiteral("/api/calls"),
                  refusing([&service](const ServiceRequest &request) { return placeCall(service, request); }));
    service.route("POST", QStringLiteral("/api/calls/{id}/accept"),
                  refusing([&service](const ServiceRequest &request) { return acceptCall(service, request); }));
    service.route("POST", QStringLiteral("/api/calls/{id}/decline"),
                  refusing([&service](const ServiceRequest &request) { return declineCall(service, request); }));
    service.route("POST", QStringLiteral("/api/calls/{id}/end"),
                  refusing([&service](const ServiceRequest &request) { return endCall(service, request); }));
    service.route("GET", QStringLiteral("/api/calls/current"), [&service](const ServiceRequest &request) {
        const auto *call = service.calls().liveCallOf(*request.userId);
        // With no live call the answer is still 200, with null as its body.
        return ServiceResponse::json(200, call ? call->toJson() : Json());
    });
    service.realtime().onFrame(QStringLiteral("call_signal"), [&service](qint64 senderId, const Json &frame) {
        relaySignal(service, senderId, frame);
    });
}
