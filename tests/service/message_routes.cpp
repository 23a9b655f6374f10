// The endpoints that act on one message or one conversation after it exists:
// edit, delete, hide, reactions, stars, receipts, read and delivered marks,
// clearing, archive, favourites, mutes, disappearing time, direct
// conversations and forwarded attachments; and the relay of typing frames.
// Each answers what the client replaces its state with, and tells the
// realtime events that a real service sends.
#include "attachment_routes.h"
#include "conversation_routes.h"
#include "loopback_service.h"
#include "realtime_hub.h"

#include "api/json_read.h"

#include <QDateTime>

#include <map>
#include <memory>
#include <set>

namespace {

using IdSet = std::set<qint64>;

// What the service keeps per user and per member beside the conversations.
struct UserMarks {
    // Keyed by user id. The starred and hidden sets hold message ids, the other three conversation
    // ids. Reading with [] creates an empty set for a user seen for the first time.
    std::map<qint64, IdSet> starred, hidden, archived, favorites, kept;
    // User id, then conversation id, to the time at which the mute ends.
    std::map<qint64, std::map<qint64, QDateTime>> mutes;
};

// A set iterates in ascending order without duplicates, so the list is sorted whatever the order
// of the requests, and an empty set gives [] and not null.
Json idList(const IdSet &ids) { return Json(std::vector<qint64>(ids.begin(), ids.end())); }

// A message of a conversation the caller is a member of, with its conversation.
struct Found {
    // Both are references into the store, so a handler edits the stored message in place. Adding
    // or removing messages of the record while a Found is in use may leave them dangling.
    ConversationStore::Record &record;
    Json &message;
};

// Searches only the conversations listed for the caller, one message after another, so finding a
// message also proves access to it. The request must carry a user id, because it is dereferenced
// unchecked.
Found messageFor(ConversationStore &conversations, const ServiceRequest &request) {
    const qint64 id = pathId(request, QStringLiteral("id"));
    for (qint64 conversationId : conversations.idsOf(*request.userId)) {
        ConversationStore::Record &record = conversations.at(conversationId);
        for (Json &message : record.messages)
            if (message["id"] == Json(id))
                return {record, message};
    }
    // A message in somebody else's conversation gets the same answer as an id that does not exist.
    throw ServiceRefusal(404, "not_found");
}

// Members who have left are skipped. The acting user is not, so the caller's own devices hear of
// the change too.
void pushToMembers(LoopbackService &service, const ConversationStore::Record &record, const QString &type,
                   const Json &data) {
    for (const auto &member : record.members)
        if (!member.leftAt)
            service.realtime().push(member.userId, type, data);
}

// The message changed: a newer sequence, and every member hears of it.
Json changed(LoopbackService &service, const Found &found) {
    // Call this after all edits: the number rises before the push, so the event and the returned
    // message both carry it. A message at 4 goes out as 5 with its new content.
    found.message["seq"] = found.message["seq"].get<qint64>() + 1;
    pushToMembers(service, found.record, QStringLiteral("message"), found.message);
    return found.message;
}

// Guards editing and deleting. Somebody else's message is refused with 403 before its deletion is
// looked at.
void requireSender(const Found &found, qint64 userId) {
    if (found.message["sender_id"] != Json(userId))
        throw ServiceRefusal(403, "forbidden");
    // A missing deleted_at counts like null, as not deleted. Deleting sets a date, so a second
    // delete or a later edit ends here with 409.
    if (!found.message.value("deleted_at", Json()).is_null())
        throw ServiceRefusal(409, "deleted");
}

// Reactions are kept on the message as an array with one entry per emoji, each listing the users
// who chose it. Both routes keep that shape and finish through changed().
void addReactionRoutes(LoopbackService &service) {
    auto &conversations = service.conversations();
    const QString path = QStringLiteral("/api/messages/{id}/reactions");
    service.route("POST", path, refusing([&service, &conversations](const ServiceRequest &request) {
                      const Found found = messageFor(conversations, request);
                      const Json emoji = objectBody(request).value("emoji", Json());
                      if (!emoji.is_string() || emoji.get<std::string>().empty())
                          throw ServiceRefusal(400, "bad_request");
                      const qint64 me = *request.userId;
                      // Reading with [] adds a null field when the message has none yet, and the
                      // check below turns that into an empty array.
                      Json &reactions = found.message["reactions"];
                      if (!reactions.is_array())
                          reactions = Json::array();
                      auto reaction = std::ranges::find_if(reactions, [&](const Json &r) { return r["emoji"] == emoji; });
                      if (reaction == reactions.end()) {
                          reactions.push_back({{"emoji", emoji}, {"user_ids", Json::array()}});
                          // Appending can move the array's storage and make the old iterator
                          // invalid, so the new entry is looked up again from the end.
                          reaction = reactions.end() - 1;
                      }
                      Json &users = (*reaction)["user_ids"];
                      // A user is listed once per emoji: when user 7 repeats a reaction the list
                      // stays [7], though the message still gets a new sequence and the events go
                      // out again.
                      if (std::ranges::find(users, Json(me)) == users.end())
                          users.push_back(me);
                      const Json event{{"conversation_id", found.record.id},
                                       {"message_id", found.message["id"]},
                                       {"user_id", me},
                                       {"emoji", emoji}};
                      // The small event goes to the others only; changed() then sends the full
                      // message to everyone, the caller included.
                      for (const auto &member : found.record.members)
                          if (!member.leftAt && member.userId != me)
                              service.realtime().push(member.userId, QStringLiteral("reaction"), event);
                      return ServiceResponse::json(200, changed(service, found));
                  }));
    service.route("DELETE", path, refusing([&service, &conversations](const ServiceRequest &request) {
                      const Found found = messageFor(conversations, request);
                      // The emoji comes from the query here, where POST takes it from the body.
                      const Json emoji = jsonText(request.queryValue(QStringLiteral("emoji")));
                      Json kept = Json::array();
                      // Works on copies and builds a new list, so the stored one stays whole until
                      // it is replaced. When user 5 withdraws, an entry with [3, 5] stays with
                      // [3], while one with [5] is dropped. An emoji without an entry leaves the
                      // list as it was.
                      for (Json reaction : found.message.value("reactions", Json::array())) {
                          if (reaction["emoji"] == emoji)
                              reaction["user_ids"].erase(std::remove(reaction["user_ids"].begin(),
                                                                     reaction["user_ids"].end(), Json(*request.userId)),
                                                         reaction["user_ids"].end());
                          if (!reaction["user_ids"].empty())
                              kept.push_back(std::move(reaction));
                      }
                      found.message["reactions"] = std::move(kept);
                      return ServiceResponse::json(200, changed(service, found));
                  }));
}

void addMessageActionRoutes(LoopbackService &service, const std::shared_ptr<UserMarks> &marks) {
    auto &conversations = service.conversations();

    service.route("PATCH", QStringLiteral("/api/messages/{id}"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      const Found found = messageFor(conversations, request);
                      requireSender(found, *request.userId);
                      const Json payload = objectBody(request).value("e2ee", Json());
                      if (!payload.is_object())
                          throw ServiceRefusal(400, "bad_request");
                      // The payload must name the conversation's current key epoch: with the
                      // record at 3, a payload at 2 is refused, and so is one without an epoch,
                      // since null equals no number.
                      if (payload.value("epoch", Json()) != Json(found.record.keyEpoch))
                          throw ServiceRefusal(409, "key_rotation_needed");
                      // The new payload replaces the old one whole; nothing is merged from the
                      // earlier version.
                      found.message["e2ee"] = payload;
                      found.message["edited_at"] = jsonDate(QDateTime::currentDateTimeUtc());
                      return ServiceResponse::json(200, changed(service, found));
                  }));

    service.route("DELETE", QStringLiteral("/api/messages/{id}"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      const Found found = messageFor(conversations, request);
                      requireSender(found, *request.userId);
                      // The message stays in the record, emptied and dated, so it keeps its id,
                      // its sequence can rise, and the members learn of the deletion through the
                      // ordinary message event.
                      found.message["deleted_at"] = jsonDate(QDateTime::currentDateTimeUtc());
                      found.message["text"] = "";
                      found.message["attachments"] = Json::array();
                      found.message.erase("e2ee");
                      // The returned message is not needed, as the caller gets a plain ok and sees
                      // the emptied message in the event.
                      changed(service, found);
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));

    service.route("POST", QStringLiteral("/api/messages/{id}/hide"),
                  refusing([&service, &conversations, marks](const ServiceRequest &request) {
                      const Found found = messageFor(conversations, request);
                      const qint64 id = found.message["id"].get<qint64>();
                      // Hiding concerns the caller alone: the message and its sequence stay as
                      // they are, and only the caller is told. Hiding it twice changes nothing in
                      // the set.
                      marks->hidden[*request.userId].insert(id);
                      service.realtime().push(*request.userId, QStringLiteral("hidden"), Json{{"message_ids", {id}}});
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));

    service.route("PUT", QStringLiteral("/api/messages/{id}/star"),
                  refusing([&service, &conversations, marks](const ServiceRequest &request) {
                      const Found found = messageFor(conversations, request);
                      IdSet &starred = marks->starred[*request.userId];
                      const qint64 id = found.message["id"].get<qint64>();
                      if (isTrue(member(objectBody(request), "starred")))
                          starred.insert(id);
                      else
                          starred.erase(id);
                      // The whole set is sent, not the difference, so a client can replace its
                      // own: starring 7 when 4 and 9 are starred gives [4, 7, 9]. The answer and
                      // the event are the same object.
                      const Json answer{{"message_ids", idList(starred)}};
                      service.realtime().push(*request.userId, QStringLiteral("stars"), answer);
                      return ServiceResponse::json(200, answer);
                  }));

    service.route("GET", QStringLiteral("/api/messages/{id}/receipts"),
                  refusing([&conversations](const ServiceRequest &request) {
                      const Found found = messageFor(conversations, request);
                      const qint64 id = found.message["id"].get<qint64>();
                      Json receipts = Json::array();
                      for (const auto &member : found.record.members) {
                          // The sender has no receipt for their own message, and members who left
                          // are not reported.
                          if (member.leftAt || found.message["sender_id"] == Json(member.userId))
                              continue;
                          // Marks are the highest id reached, not one entry per message: with
                          // delivered at 12 and read at 9, message 10 shows a delivery time and a
                          // null read time. The times are those of the mark's last rise, so they
                          // can be later than this message's own delivery or reading.
                          receipts.push_back(
                              {{"user_id", member.userId},
                               {"delivered_at", member.lastDeliveredId >= id ? jsonOrNull(member.deliveredAt) : Json()},
                               {"read_at", member.lastReadId >= id ? jsonOrNull(member.readAt) : Json()}});
                      }
                      return ServiceResponse::json(200, receipts);
                  }));
    addReactionRoutes(service);
}

// PUT /api/conversations/{id}/<name> that adds the conversation to, or takes
// it out of, one of the caller's sets, and the event that tells the caller's devices.
void addIdSetRoute(LoopbackService &service, const QString &name, const char *flag, const QString &event,
                   std::function<IdSet &(qint64 userId)> setOf) {
    auto &conversations = service.conversations();
    // The route outlives this call, so event and setOf are copied into it. The flag is copied as a
    // bare pointer and must point to text that lasts as long, such as a literal.
    service.route("PUT", QStringLiteral("/api/conversations/{id}/") + name,
                  refusing([&service, &conversations, flag, event, setOf](const ServiceRequest &request) {
                      const qint64 id = conversations.forCaller(request, false).id;
                      // A reference into the shared marks, so the insert or erase below changes
                      // what is kept.
                      IdSet &ids = setOf(*request.userId);
                      if (isTrue(member(objectBody(request), flag)))
                          ids.insert(id);
                      else
                          ids.erase(id);
                      const Json answer{{"conversation_ids", idList(ids)}};
                      service.realtime().push(*request.userId, event, answer);
                      return ServiceResponse::json(200, answer);
                  }));
}

// POST /api/conversations/{id}/read or /delivered: the member's mark rises
// (never falls) and the members hear of the new marks.
void addMarkRoute(LoopbackService &service, const QString &name, bool read) {
    auto &conversations = service.conversations();
    service.route("POST", QStringLiteral("/api/conversations/{id}/") + name,
                  refusing([&service, &conversations, read](const ServiceRequest &request) {
                      auto &record = conversations.forCaller(request, true);
                      const Json messageId = objectBody(request).value("message_id", Json());
                      if (!messageId.is_number_integer())
                          throw ServiceRefusal(400, "bad_request");
                      // Also a reference, so the new marks are stored. The pointer is not checked,
                      // which relies on forCaller having found the caller among the members.
                      ConversationStore::Member &mine = *record.member(*request.userId);
                      const qint64 id = messageId.get<qint64>();
                      // Taken once, so a read that raises both marks gives them the same time.
                      const QDateTime now = QDateTime::currentDateTimeUtc();
                      // With read at 20 and delivered at 25, reading 22 lifts only the read mark;
                      // reading 30 lifts both to 30. An older id changes neither mark nor time.
                      if (read && id > mine.lastReadId) {
                          mine.lastReadId = id;
                          mine.readAt = now;
                      }
                      // Read implies delivered.
                      if (id > mine.lastDeliveredId) {
                          mine.lastDeliveredId = id;
                          mine.deliveredAt = now;
                      }
                      // Sent even when no mark rose, with the marks as they stand and not the id
                      // that was asked for.
                      pushToMembers(service, record, QStringLiteral("receipt"),
                                    Json{{"conversation_id", record.id},
                                         {"user_id", *request.userId},
                                         {"last_read_message_id", mine.lastReadId},
                                         {"last_delivered_message_id", mine.lastDeliveredId}});
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));
}

void addConversationActionRoutes(LoopbackService &service, const std::shared_ptr<UserMarks> &marks) {
    auto &conversations = service.conversations();
    addMarkRoute(service, QStringLiteral("read"), true);
    addMarkRoute(service, QStringLiteral("delivered"), false);
    // The explicit reference return type matters: without it the lambda would return a copy of the
    // set, which does not fit the function type the route expects.
    addIdSetRoute(service, QStringLiteral("archive"), "archived", QStringLiteral("archives"),
                  [marks](qint64 userId) -> IdSet & { return marks->archived[userId]; });
    addIdSetRoute(service, QStringLiteral("favorite"), "favorite", QStringLiteral("favorites"),
                  [marks](qint64 userId) -> IdSet & { return marks->favorites[userId]; });

    service.route("POST", QStringLiteral("/api/conversations/{id}/clear"),
                  refusing([&service, &conversations, marks](const ServiceRequest &request) {
                      const qint64 id = conversations.forCaller(request, false).id;
                      // The body is optional here. An empty one means no keep, and it is tested
                      // first so that it is never parsed as an object.
                      const bool keep = !request.body.isEmpty() && isTrue(member(objectBody(request), "keep"));
                      // Each request decides anew: one without keep also takes back the mark of an
                      // earlier one that had it.
                      IdSet &kept = marks->kept[*request.userId];
                      if (keep)
                          kept.insert(id);
                      else
                          kept.erase(id);
                      service.realtime().push(*request.userId, QStringLiteral("kept"),
                                              Json{{"conversation_ids", idList(kept)}});
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));

    service.route("PUT", QStringLiteral("/api/conversations/{id}/mute"),
                  refusing([&service, &conversations, marks](const ServiceRequest &request) {
                      const qint64 id = conversations.forCaller(request, false).id;
                      const Json seconds = objectBody(request).value("seconds", Json());
                      // A missing field is null and fails the integer test, so it is refused
                      // rather than read as 0, which would unmute.
                      if (!seconds.is_number_integer() || seconds.get<qint64>() < 0)
                          throw ServiceRefusal(400, "bad_request");
                      auto &mutes = marks->mutes[*request.userId];
                      // Zero ends the mute. Any other value counts from now and replaces the
                      // earlier end: 3600 sent at 10:00 UTC mutes until 11:00, however long the
                      // old mute had left.
                      if (seconds.get<qint64>() == 0)
                          mutes.erase(id);
                      else
                          mutes[id] = QDateTime::currentDateTimeUtc().addSecs(seconds.get<qint64>());
                      // Starts as an object so that a user without mutes gets {} and not null.
                      // Object keys are text in JSON, hence the ids as strings.
                      Json map = Json::object();
                      for (const auto &[conversationId, until] : mutes)
                          map[std::to_string(conversationId)] = jsonDate(until);
                      // The event carries the bare map, while the answer wraps it in a "mutes"
                      // field.
                      service.realtime().push(*request.userId, QStringLiteral("mutes"), map);
                      return ServiceResponse::json(200, Json{{"mutes", map}});
                  }));

    service.route("PUT", QStringLiteral("/api/conversations/{id}/ephemeral"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      auto &record = conversations.forCaller(request, true);
                      const Json seconds = objectBody(request).value("seconds", Json());
                      if (!seconds.is_number_integer() || seconds.get<qint64>() < 0)
                          throw ServiceRefusal(400, "bad_request");
                      // Zero is accepted as well. The value is stored before the record is turned
                      // into JSON, so the answer and the event both show the new time.
                      record.ephemeralSeconds = seconds.get<qint64>();
                      const Json answer = conversations.toJson(record);
                      pushToMembers(service, record, QStringLiteral("conversation"), answer);
                      return ServiceResponse::json(200, answer);
                  }));

    service.route("POST", QStringLiteral("/api/conversations/direct"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      const qint64 me = *request.userId;
                      const Json other = objectBody(request).value("user_id", Json());
                      // The other person must be somebody else; the caller's own id is refused
                      // like a malformed one.
                      if (!other.is_number_integer() || other.get<qint64>() == me)
                          throw ServiceRefusal(400, "bad_request");
                      const qint64 peer = other.get<qint64>();
                      try {
                          // Called only for its exception: an unknown id throws, and that becomes
                          // a 404 before any conversation is made.
                          service.user(peer);
                      } catch (const std::out_of_range &) {
                          throw ServiceRefusal(404, "not_found");
                      }
                      // An existing direct conversation is reused, so repeating the request
                      // returns the same one and sends no event. The caller must be an active
                      // member of it, while for the peer a member entry is enough.
                      for (qint64 id : conversations.idsOf(me)) {
                          const auto &record = conversations.at(id);
                          if (record.kind == QLatin1String("direct") && record.isActiveMember(me) && record.member(peer))
                              return ServiceResponse::json(200, conversations.toJson(record));
                      }
                      const auto &created = conversations.at(conversations.create(QStringLiteral("direct"), {me, peer}));
                      const Json answer = conversations.toJson(created);
                      // Only a new conversation is announced, to both people, so it can appear for
                      // the peer without their asking.
                      pushToMembers(service, created, QStringLiteral("conversation"), answer);
                      return ServiceResponse::json(200, answer);
                  }));

    // A stored attachment copied into another conversation, still sealed.
    service.route("POST", QStringLiteral("/api/conversations/{id}/attachments/{attachment}/forward"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      // The target is checked first, so a caller who may not use it is refused
                      // before the attachment is looked up.
                      const qint64 target = conversations.forCaller(request, true).id;
                      AttachmentStore &store = service.attachments();
                      const auto source = store.attachments.find(pathId(request, QStringLiteral("attachment")));
                      // An unknown id, an unfinished upload and a conversation closed to the
                      // caller all give the same 404. The test against end() must come first,
                      // since the others dereference the iterator.
                      if (source == store.attachments.end() || !source->second.complete ||
                          !store.isMember(*request.userId, source->second.conversationId, false))
                          throw ServiceRefusal(404, "not_found");
                      // Copied by value, so the bytes being read do not depend on what adding a
                      // file does to the store.
                      const AttachmentStore::Attachment copy = source->second;
                      // The new attachment belongs to the target conversation and the caller, with
                      // its own record; the source stays where it was.
                      const auto &added = store.addFile(target, *request.userId, copy.category, copy.bytes);
                      return ServiceResponse::json(200, AttachmentStore::record(added));
                  }));
}

}  // namespace

void addMessageRoutes(LoopbackService &service) {
    // The handlers hold copies of this pointer, so the marks outlive this function and both groups
    // of routes work on the same sets. They are kept in memory only and start empty with each
    // call.
    const auto marks = std::make_shared<UserMarks>();
    addMessageActionRoutes(service, marks);
    addConversationActionRoutes(service, marks);

    // Typing frames go to the conversation's other active members.
    auto &conversations = service.conversations();
    service.realtime().onFrame(QStringLiteral("typing"), [&service, &conversations](qint64 userId, const Json &frame) {
        const Json id = frame.value("conversation_id", Json());
        // An id that is missing or not an integer gives a null record, like an unknown
        // conversation, and the frame is dropped below without an answer.
        const auto *record = id.is_number_integer() ? conversations.find(id.get<qint64>()) : nullptr;
        if (!record || !record->isActiveMember(userId))
            return;
        // The user id is the one the hub passes in, not one read from the frame, so a frame cannot
        // name another user as the typist.
        Json event{{"conversation_id", record->id}, {"user_id", userId}};
        // Passed on unchanged when present and left out otherwise, so receivers can tell a missing
        // activity from an empty one.
        if (frame.contains("activity"))
            event["activity"] = frame["activity"];
        for (const auto &member : record->members)
            if (!member.leftAt && member.userId != userId)
                service.realtime().push(member.userId, QStringLiteral("typing"), event);
    });
}
