// The group call endpoints (start through POST /api/calls, join, leave,
// decline, invite, GET /api/group-calls/current and
// GET /api/conversations/{id}/call) and the group call
// events of the realtime channel.
#include "group_call_routes.h"

#include "api/json_read.h"
#include "call_routes.h"
#include "conversation_routes.h"
#include "realtime_hub.h"

#include <QTimer>

// The ringing list, the joined history and the start time stay out of the summary. The "current"
// route adds "ringing" itself, since that depends on who asks.
Json GroupCallStore::Record::toJson() const {
    Json json = {{"id", id.toStdString()},
                 {"conversation_id", conversationId},
                 {"starter_id", starterId},
                 {"participants", Json(std::vector<qint64>(participants.begin(), participants.end()))},
                 {"max", max}};
    // Only a video call carries the key; for an audio call it is absent, not false.
    if (video)
        json["video"] = true;
    return json;
}

// Ended calls stay in _calls, so the flag has to be tested. start() refuses a second running call
// per conversation, so the first match is the only one.
const GroupCallStore::Record *GroupCallStore::runningIn(qint64 conversationId) const {
    for (const auto &[id, call] : _calls)
        if (!call.ended && call.conversationId == conversationId)
            return &call;
    return nullptr;
}

// Finds ended calls as well, unlike forMember(), which treats them as unknown.
const GroupCallStore::Record *GroupCallStore::find(const QString &id) const {
    const auto found = _calls.find(id);
    return found == _calls.end() ? nullptr : &found->second;
}

// A user can be in one call and rung by another. The first match in the order of the id strings
// wins, and there "group-call-10" sorts before "group-call-2".
const GroupCallStore::Record *GroupCallStore::currentOf(qint64 userId) const {
    for (const auto &[id, call] : _calls)
        if (!call.ended && (call.participants.contains(userId) || call.ringing.contains(userId)))
            return &call;
    return nullptr;
}

// The returned reference stays valid while other calls are added, because a std::map does not move
// its entries.
GroupCallStore::Record &GroupCallStore::start(qint64 conversationId, qint64 starterId, const QList<qint64> &ring,
                                              bool video) {
    // Checked before an id is drawn, so a refused start changes nothing.
    if (runningIn(conversationId))
        throw ServiceRefusal(409, "group_call_exists");
    const QString id = QStringLiteral("group-call-%1").arg(_nextId++);
    Record &call = _calls[id];
    // The starter is a participant from the first moment, so a running call is never empty and
    // leave() can take "empty" to mean "ended".
    call = Record{.id = id, .conversationId = conversationId, .starterId = starterId, .participants = {starterId},
                  .video = video, .startedAt = QDateTime::currentDateTimeUtc(), .joined = {starterId}};
    QList<qint64> rung = ring;
    // The whole member list goes in, the starter and former members included; ring() filters those
    // out.
    if (rung.isEmpty())
        for (const auto &member : _service.conversations().at(conversationId).members)
            rung.append(member.userId);
    // Members learn of the call before the rung ones get "group_call_incoming". The parameter
    // hides the method of the same name, hence this-> in the next step.
    tellMembers(call);
    this->ring(call, starterId, rung);
    return call;
}

// An ended call answers 404 like an unknown id, and that test comes before the membership test.
// The result can be changed by the caller, so the routes that alter a call pass through here
// first.
GroupCallStore::Record &GroupCallStore::forMember(const ServiceRequest &request) {
    const auto found = _calls.find(request.params.at(QStringLiteral("id")));
    if (found == _calls.end() || found->second.ended)
        throw ServiceRefusal(404, "not_found");
    const auto *conversation = _service.conversations().find(found->second.conversationId);
    if (!conversation || !conversation->isActiveMember(*request.userId))
        throw ServiceRefusal(403, "not_member");
    return found->second;
}

// Joining twice does no harm: the lists stay as they are, and the members merely get the state
// again.
void GroupCallStore::join(Record &call, qint64 userId) {
    if (!call.participants.contains(userId)) {
        // With max at 8, the eighth participant enters while the size is 7 and a ninth is refused.
        // The refusal comes before any change, so a rung user who finds the call full goes on
        // ringing.
        if (call.participants.size() >= call.max)
            throw ServiceRefusal(409, "group_call_full");
        call.participants.append(userId);
        // Someone who left and comes back keeps the first place in the history and is not listed
        // twice.
        if (!call.joined.contains(userId))
            call.joined.append(userId);
    }
    endRinging(call, userId, "answered");
    tellMembers(call);
}

// Someone who is not in the call, even if it rings them, changes nothing here. That also keeps the
// call record from being written twice.
void GroupCallStore::leave(Record &call, qint64 userId) {
    if (!call.participants.removeOne(userId))
        return;
    call.ended = call.participants.isEmpty();
    // Walks a copy, because endRinging() erases from call.ringing and would invalidate the
    // iterator of the loop.
    if (call.ended)
        for (const qint64 rung : std::set<qint64>(call.ringing))
            endRinging(call, rung, "ended");
    // Comes after the flag is set, so the last event carries "ended".
    tellMembers(call);
    // The record takes the joined history, since participants is empty by now.
    if (call.ended)
        writeCallRecord(_service, call.conversationId, call.starterId, QStringLiteral("completed"),
                        call.startedAt.secsTo(QDateTime::currentDateTimeUtc()), call.video, call.joined);
}

// Stops only this user's ringing. The call goes on, the other members are not told, and the user
// can still join later.
void GroupCallStore::decline(Record &call, qint64 userId) {
    endRinging(call, userId, "declined");
}

// Rings those of userIds who can be rung and silently passes over the rest. If user 1 starts a
// call among 1, 2 and 3, the list 1, 2, 3 rings 2 and 3.
void GroupCallStore::ring(Record &call, qint64 byUserId, const QList<qint64> &userIds) {
    const auto &conversation = _service.conversations().at(call.conversationId);
    const Json incoming = {{"group_call", call.toJson()}, {"caller_id", byUserId}};
    QList<qint64> rung;
    for (const qint64 userId : userIds) {
        // The insert stands last, so only users who pass the other tests enter the set. It fails
        // for someone already ringing, who then gets no second event and is not put on this timer.
        if (userId == byUserId || call.participants.contains(userId) || !conversation.isActiveMember(userId) ||
            !call.ringing.insert(userId).second)
            continue;
        rung.append(userId);
        _service.realtime().push(userId, QStringLiteral("group_call_incoming"), incoming);
    }
    // The timer keeps the id and looks the call up again instead of holding a reference. With this
    // as its context it does not fire once the store is gone.
    QTimer::singleShot(ringTime, this, [this, id = call.id, rung] {
        const auto found = _calls.find(id);
        if (found == _calls.end())
            return;
        // Those who answered or declined in time are no longer in the ringing set, so endRinging()
        // sends them nothing.
        for (const qint64 userId : rung)
            endRinging(found->second, userId, "missed");
    });
}

// The answer tells whose frame it is, not whether it was delivered: false means that no group call
// has this id, true that the frame is dealt with, even if dropped.
bool GroupCallStore::relay(qint64 senderId, const Json &frame) {
    const auto id = textValue(member(frame, "call_id"));
    const auto found = id ? _calls.find(*id) : _calls.end();
    if (found == _calls.end())
        return false;
    const Record &call = found->second;
    const auto to = truncatedInt(member(frame, "to"));
    // Both ends must be in the running call. A signal to oneself, to a member who is only rung or
    // to an ended call is dropped without an error.
    if (call.ended || !to || *to == senderId || !call.participants.contains(senderId) ||
        !call.participants.contains(*to))
        return true;
    // "from" is the sender's id as passed in, not a field of the frame. Signal and payload go
    // through unread, as null when absent.
    const Json event = {{"id", call.id.toStdString()},
                        {"from", senderId},
                        {"signal", frame.value("signal", Json())},
                        {"payload", frame.value("payload", Json())}};
    _service.realtime().push(*to, QStringLiteral("call_signal"), event);
    return true;
}

// Reaches every active member, also those who are neither in the call nor rung, so that all can
// show that it runs.
void GroupCallStore::tellMembers(const Record &call) {
    Json event = {{"group_call", call.toJson()}};
    if (call.ended)
        event["ended"] = true;
    for (const auto &member : _service.conversations().at(call.conversationId).members)
        if (!member.leftAt)
            _service.realtime().push(member.userId, QStringLiteral("group_call"), event);
}

// Whichever end comes first, answered, declined, missed or ended, erases the entry and sends the
// event; later ones find nothing and stay silent.
void GroupCallStore::endRinging(Record &call, qint64 userId, const char *reason) {
    if (call.ringing.erase(userId))
        _service.realtime().push(userId, QStringLiteral("group_call_ring_end"),
                                 {{"id", call.id.toStdString()}, {"reason", reason}});
}

namespace {

// An absent list gives an empty result, which each caller reads its own way: starting a call then
// rings everyone, inviting is refused.
QList<qint64> userIdsOf(const Json *list) {
    QList<qint64> ids;
    if (!list)
        return ids;
    if (!list->is_array())
        throw ServiceRefusal(400, "bad_request");
    for (const Json &entry : *list) {
        // One unreadable entry refuses the whole list, so nobody is rung from half a request.
        const auto id = truncatedInt(&entry);
        if (!id)
            throw ServiceRefusal(400, "bad_request");
        ids.append(*id);
    }
    return ids;
}

ServiceResponse withSummary(LoopbackService &service, const GroupCallStore::Record &call, int status) {
    return ServiceResponse::json(status, {{"group_call", call.toJson()}, {"ice_servers", service.calls().iceServers}});
}

// Being a member of the conversation is not enough: the inviter must be in the call. Ids that
// ring() passes over still give a 200.
ServiceResponse inviteMembers(LoopbackService &service, const ServiceRequest &request) {
    auto &calls = service.groupCalls();
    auto &call = calls.forMember(request);
    if (!call.participants.contains(*request.userId))
        throw ServiceRefusal(403, "forbidden");
    const Json body = request.json();
    const auto ids = userIdsOf(member(body, "user_ids"));
    if (ids.isEmpty())
        throw ServiceRefusal(400, "bad_request");
    calls.ring(call, *request.userId, ids);
    return ServiceResponse::json(200, Json::object());
}

} // namespace

// A user with a live call in service.calls() is refused before the group call store is touched.
ServiceResponse startGroupCall(LoopbackService &service, const ServiceRequest &request, qint64 conversationId) {
    const Json body = request.json();
    if (service.calls().liveCallOf(*request.userId))
        throw ServiceRefusal(409, "call_in_progress");
    const auto ring = userIdsOf(member(body, "ring"));
    auto &call = service.groupCalls().start(conversationId, *request.userId, ring, isTrue(member(body, "video")));
    return withSummary(service, call, 201);
}

// The handlers keep references to the service and its call store, so both must outlive the routes.
// Join, leave, decline and invite get their call through forMember(), which does the refusing.
void addGroupCallRoutes(LoopbackService &service) {
    auto &calls = service.groupCalls();
    service.route("POST", QStringLiteral("/api/group-calls/{id}/join"),
                  refusing([&service, &calls](const ServiceRequest &request) {
                      auto &call = calls.forMember(request);
                      calls.join(call, *request.userId);
                      return withSummary(service, call, 200);
                  }));
    service.route("POST", QStringLiteral("/api/group-calls/{id}/leave"),
                  refusing([&calls](const ServiceRequest &request) {
                      calls.leave(calls.forMember(request), *request.userId);
                      return ServiceResponse::json(200, Json::object());
                  }));
    service.route("POST", QStringLiteral("/api/group-calls/{id}/decline"),
                  refusing([&calls](const ServiceRequest &request) {
                      calls.decline(calls.forMember(request), *request.userId);
                      return ServiceResponse::json(200, Json::object());
                  }));
    service.route("POST", QStringLiteral("/api/group-calls/{id}/invite"),
                  refusing([&service](const ServiceRequest &request) { return inviteMembers(service, request); }));
    // Having no call is a normal answer here, 200 with null.
    service.route("GET", QStringLiteral("/api/group-calls/current"), [&calls](const ServiceRequest &request) {
        const auto *call = calls.currentOf(*request.userId);
        if (!call)
            return ServiceResponse::json(200, Json());
        Json summary = call->toJson();
        // Tells a call that rings the caller from one that the caller is already in.
        if (call->ringing.contains(*request.userId))
            summary["ringing"] = true;
        return ServiceResponse::json(200, summary);
    });
    service.route("GET", QStringLiteral("/api/conversations/{id}/call"),
                  refusing([&service, &calls](const ServiceRequest &request) {
                      const auto &conversation = service.conversations().forCaller(request, true);
                      const auto *call = calls.runningIn(conversation.id);
                      // Null when no call runs, so the client need not treat an idle conversation
                      // as an error.
                      return ServiceResponse::json(200, call ? call->toJson() : Json());
                  }));
}
