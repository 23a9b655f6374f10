// The conversation endpoints: GET /api/conversations/{id} and POST
// /api/conversations/{id}/messages (reading messages is in sync_routes.cpp).
#include "conversation_routes.h"

#include "api/json_read.h"
#include "e2ee_routes.h"
#include "realtime_hub.h"

#include <algorithm>

// Whatever the wrapped handler throws as a refusal or a Json::exception becomes a response, so
// handlers need no error paths of their own. The second kind covers more than bad syntax:
// "forwarded": "yes" makes body.value("forwarded", false) throw a type error, which answers 400
// too. Other exceptions, such as the std::out_of_range of ConversationStore::at(), pass through.
LoopbackService::Handler refusing(std::function<ServiceResponse(const ServiceRequest &)> handler) {
    return [handler = std::move(handler)](const ServiceRequest &request) {
        try {
            return handler(request);
        } catch (const ServiceRefusal &refusal) {
            return ServiceResponse::error(refusal.status, QString::fromLatin1(refusal.code));
        } catch (const Json::exception &) {
            return ServiceResponse::error(400, QStringLiteral("bad_request"));
        }
    };
}

Json objectBody(const ServiceRequest &request) {
    Json body = request.json();
    // An array or a number is valid JSON, so the shape has to be checked apart from the syntax.
    if (!body.is_object())
        throw ServiceRefusal(400, "bad_request");
    return body;
}

QString textField(const Json &body, const char *key) {
    const auto found = body.find(key);
    // Absent and null give the same result, so a caller cannot tell a field left out from one sent
    // as null. A number such as 5 is refused, not converted.
    if (found == body.end() || found->is_null())
        return {};
    if (!found->is_string())
        throw ServiceRefusal(400, "bad_request");
    return QString::fromStdString(found->get<std::string>());
}

qint64 pathId(const ServiceRequest &request, const QString &name) {
    bool valid = false;
    const qint64 id = request.params.at(name).toLongLong(&valid);
    // Text such as "12a" and numbers beyond 64 bits fail the conversion, and are answered like an
    // id that does not exist.
    if (!valid)
        throw ServiceRefusal(404, "not_found");
    return id;
}

// The pointer leads into the members vector, so adding a member may invalidate it. Members who
// left are found too.
const ConversationStore::Member *ConversationStore::Record::member(qint64 userId) const {
    const auto found = std::ranges::find(members, userId, &Member::userId);
    return found == members.end() ? nullptr : &*found;
}

ConversationStore::Member *ConversationStore::Record::member(qint64 userId) {
    // as_const picks the const overload; without it this one would call itself forever. Casting
    // const away is allowed because the record is not const here.
    return const_cast<Member *>(std::as_const(*this).member(userId));
}

bool ConversationStore::Record::isActiveMember(qint64 userId) const {
    const auto *found = member(userId);
    return found && !found->leftAt;
}

// The ids should be distinct: a repeated one gets a second entry, and member() finds only the
// first.
qint64 ConversationStore::create(const QString &kind, const QList<qint64> &userIds, const QString &title) {
    const auto now = QDateTime::currentDateTimeUtc();
    Record record{.id = _nextId++, .kind = kind, .title = title, .createdAt = now};
    for (const auto userId : userIds) {
        _service.user(userId);
        // The role depends on the list still being empty: {5, 9} makes 5 the owner and 9 a member.
        // All of them share one time, which is also the conversation's creation time.
        record.members.push_back(Member{userId, record.members.empty() ? QStringLiteral("owner") : QStringLiteral("member"), now});
    }
    const auto id = record.id;
    _records.emplace(id, std::move(record));
    return id;
}

// For ids known to exist, since refusing() does not turn this exception into a response;
// forCaller() is the lookup for ids from a request. The reference stays valid while other
// conversations are added, as a std::map does not move its entries.
ConversationStore::Record &ConversationStore::at(qint64 id) {
    const auto found = _records.find(id);
    if (found == _records.end())
        throw std::out_of_range("loopback service: no conversation " + std::to_string(id));
    return found->second;
}

const ConversationStore::Record *ConversationStore::find(qint64 id) const {
    const auto found = _records.find(id);
    return found == _records.end() ? nullptr : &found->second;
}

std::set<qint64> ConversationStore::idsOf(qint64 userId) const {
    std::set<qint64> ids;
    for (const auto &[id, record] : _records)
        if (record.member(userId))
            ids.insert(id);
    return ids;
}

// Leaving does not end the relation, whichever of the two left. A user 1 in conversations {1, 2}
// and {1, 2, 3} has the peers {2, 3}, each once.
std::set<qint64> ConversationStore::peersOf(qint64 userId) const {
    std::set<qint64> peers;
    for (const auto &[id, record] : _records) {
        if (!record.member(userId))
            continue;
        for (const auto &member : record.members)
            if (member.userId != userId)
                peers.insert(member.userId);
    }
    return peers;
}

// The entry stays and only gets a leaving time, so lookups of past members still work. A second
// call moves that time forward; a user who was never a member changes nothing, while an unknown
// conversation throws.
void ConversationStore::leave(qint64 conversationId, qint64 userId) {
    auto &members = at(conversationId).members;
    const auto found = std::ranges::find(members, userId, &Member::userId);
    if (found != members.end())
        found->leftAt = QDateTime::currentDateTimeUtc();
}

namespace {

// A member's read or delivered position: null until there is one.
Json markOrNull(qint64 messageId) { return messageId > 0 ? Json(messageId) : Json(); }

}  // namespace

Json ConversationStore::toJson(const Record &record) const {
    Json members = Json::array();
    for (const auto &member : record.members) {
        // Names are read from the user's record at each call, not kept in the conversation. Both
        // must be present there, because reading a missing key of a const Json is undefined; only
        // the avatar version has a fallback.
        const Json &user = _service.user(member.userId);
        members.push_back({{"user_id", member.userId},
                           {"username", user["username"]},
                           {"display_name", user["display_name"]},
                           {"avatar_version", user.value("avatar_version", Json(0))},
                           {"role", jsonText(member.role)},
                           {"joined_at", jsonDate(member.joinedAt)},
                           {"left_at", jsonOrNull(member.leftAt)},
                           {"last_read_message_id", markOrNull(member.lastReadId)},
                           {"last_delivered_message_id", markOrNull(member.lastDeliveredId)}});
    }
    return {{"id", record.id},
            {"kind", jsonText(record.kind)},
            {"title", jsonText(record.title)},
            {"description", jsonText(record.description)},
            {"e2ee", record.e2ee},
            {"key_epoch", record.keyEpoch},
            {"avatar_version", record.avatarVersion},
            {"ephemeral_seconds", record.ephemeralSeconds},
            {"created_at", jsonDate(record.createdAt)},
            {"members", std::move(members)}};
}

// request.userId must be set, as it is read without a check. Existence is tested before
// membership, so an unknown id gives 404 and a known one 403 to a stranger. With active false,
// someone who left still gets the record.
ConversationStore::Record &ConversationStore::forCaller(const ServiceRequest &request, bool active) {
    bool isNumber = false;
    const auto id = request.params.at(QStringLiteral("id")).toLongLong(&isNumber);
    const auto found = isNumber ? _records.find(id) : _records.end();
    if (found == _records.end())
        throw ServiceRefusal(404, "not_found");
    Record &record = found->second;
    const bool allowed = active ? record.isActiveMember(*request.userId) : record.member(*request.userId) != nullptr;
    if (!allowed)
        throw ServiceRefusal(403, "not_member");
    return record;
}

// Membership, sealing and repeated client ids are not checked here; the POST route does that
// first. Ids are counted across all conversations, so one conversation may hold 1 and 3 while
// another holds 2. They still rise within each, which the binary search in sentBefore() needs. A
// "forwarded" that is not a boolean throws before anything is stored, and its id is skipped.
Json ConversationStore::addMessage(Record &record, qint64 senderId, const Json &body) {
    const auto id = _nextMessageId++;
    Json message = {{"id", id},
                    {"conversation_id", record.id},
                    {"sender_id", senderId},
                    {"client_id", body.value("client_id", Json())},
                    {"kind", body.value("kind", Json("text"))},
                    {"text", body.value("text", Json(""))},
                    {"attachments", body.value("attachments", Json::array())},
                    {"reply_to_id", body.value("reply_to_id", Json())},
                    {"forwarded", body.value("forwarded", false)},
                    {"created_at", jsonDate(QDateTime::currentDateTimeUtc())},
                    {"seq", id}};
    // The key is added only when posted, so a message without a payload lacks it instead of
    // holding null.
    if (const auto payload = body.find("e2ee"); payload != body.end())
        message["e2ee"] = *payload;
    record.messages.push_back(message);
    // The sender is part of the key, so two users may both use "1-1". A client id that is not a
    // string stays in the message but is not indexed, so posting it again stores another message.
    if (const Json *clientId = member(body, "client_id"); clientId && clientId->is_string())
        record.sentIds.emplace(std::pair(senderId, clientId->get<std::string>()), id);
    return message;
}

const Json *ConversationStore::sentBefore(const Record &record, qint64 senderId, const Json &body) const {
    const Json *clientId = member(body, "client_id");
    if (!clientId || !clientId->is_string())
        return nullptr;
    const auto sent = record.sentIds.find(std::pair(senderId, clientId->get<std::string>()));
    if (sent == record.sentIds.end())
        return nullptr;
    const qint64 id = sent->second;
    // Finds the first message whose id is not below the wanted one. Among ids 3, 7 and 9, 7 is
    // found itself, while 8 would land on 9 and is turned into null by the comparison below. The
    // pointer is good only until the next message is added.
    const auto found = std::ranges::lower_bound(record.messages, id, {},
                                                [](const Json &message) { return message.at("id").get<qint64>(); });
    return found == record.messages.end() || found->at("id").get<qint64>() != id ? nullptr : &*found;
}

namespace {

// The sealed payload of a message to a conversation with end-to-end keys: it
// must be made under the current epoch by one of the sender's devices.
void checkSealed(LoopbackService &service, const ConversationStore::Record &record, qint64 senderId,
                 const Json &body) {
    const Json *payload = member(body, "e2ee");
    if (!record.e2ee)
        return;
    // Plain text sent to a conversation with keys gets the same answer as an outdated epoch.
    if (!payload || !payload->is_object())
        throw ServiceRefusal(409, "key_rotation_needed");
    const JsonFields fields(*payload, "e2ee");
    try {
        // The decoded values are dropped; these calls are made for their format check alone.
        fields.base64("ciphertext");
        fields.base64("signature");
        // The epoch must match exactly: with the record at 2, both 1 and 3 are refused. This
        // refusal leaves the try block untouched, since only FormatException is caught there.
        if (fields.strictInt("epoch") != record.keyEpoch)
            throw ServiceRefusal(409, "key_rotation_needed");
        if (!service.e2eeKeys().ownsDevice(senderId, fields.strictInt("device_id")))
            throw ServiceRefusal(403, "device_not_approved");
    } catch (const FormatException &) {
        throw ServiceRefusal(400, "bad_request");
    }
}

} // namespace

// The handlers keep references to the service and its store, so both must outlive the routes.
// Capturing the local reference is fine after this function returns, because it refers to the
// store itself.
void addConversationRoutes(LoopbackService &service) {
    auto &conversations = service.conversations();

    service.route("GET", QStringLiteral("/api/conversations/{id}"), refusing([&conversations](const ServiceRequest &request) {
        // Past members may still read the conversation, whereas posting below needs an active one.
        return ServiceResponse::json(200, conversations.toJson(conversations.forCaller(request, false)));
    }));

    service.route("POST", QStringLiteral("/api/conversations/{id}/messages"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      auto &record = conversations.forCaller(request, true);
                      const Json body = request.json();
                      if (!body.is_object())
                          throw ServiceRefusal(400, "bad_request");
                      // A client id posted again (a retry after a lost answer) is stored once.
                      if (const Json *stored = conversations.sentBefore(record, *request.userId, body))
                          return ServiceResponse::json(200, *stored);
                      // This comes after the search for a stored message: a retry sealed under
                      // epoch 1 still gets its answer when the keys have since moved to epoch 2. A
                      // retry also returns before the push, so members hear of a message once.
                      checkSealed(service, record, *request.userId, body);
                      const Json message = conversations.addMessage(record, *request.userId, body);
                      // Every active member hears of it, the sender's other devices included.
                      for (const auto &member : record.members)
                          if (!member.leftAt)
                              service.realtime().push(member.userId, QStringLiteral("message"), message);
                      return ServiceResponse::json(200, message);
                  }));
}
