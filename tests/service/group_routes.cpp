// The group endpoints: creation, title and description, photo removal,
// members, roles and ownership, with the rules of roles: owners and admins
// administer, only the owner changes roles and hands the group over, nobody
// removes the owner, and only contacts of the caller can be added.
#include "group_routes.h"

#include "account_store.h"
#include "attachment_routes.h"
#include "people_store.h"
#include "realtime_hub.h"

namespace {

// The two roles that requireGroupAdmin() accepts. The third role, "member", is written out where
// it is used.
const QString owner = QStringLiteral("owner");
const QString admin = QStringLiteral("admin");

// Skips those who have left, whose entries stay in the list, and gives null when nobody matches.
// The pointer leads into record.members, so it must not be used after the list has grown.
ConversationStore::Member *activeMember(ConversationStore::Record &record, qint64 userId) {
    const auto found = std::ranges::find_if(record.members, [userId](const ConversationStore::Member &member) {
        return member.userId == userId && !member.leftAt;
    });
    return found == record.members.end() ? nullptr : &*found;
}

// Finds the conversation first and checks the role after, so routes that use it can change the
// record at once.
ConversationStore::Record &groupOfAdmin(LoopbackService &service, const ServiceRequest &request) {
    ConversationStore::Record &record = service.conversations().forCaller(request, true);
    requireGroupAdmin(record, *request.userId);
    return record;
}

qint64 memberParam(const ServiceRequest &request) { return pathId(request, QStringLiteral("user")); }

// A missing key or anything but an array is refused, while an empty array passes: a group can be
// created with its creator alone. Entries must be whole numbers, so 3.5 or "3" refuses the
// request.
std::vector<qint64> idList(const Json &body, const char *key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_array())
        throw ServiceRefusal(400, "bad_request");
    std::vector<qint64> ids;
    for (const Json &id : *found) {
        if (!id.is_number_integer())
            throw ServiceRefusal(400, "bad_request");
        ids.push_back(id.get<qint64>());
    }
    return ids;
}

// Only the caller's contacts who do not block them can be put in a group.
void checkAddable(LoopbackService &service, qint64 caller, qint64 userId) {
    const PeopleStore &people = service.people();
    // The order of the arguments matters: the second test asks whether the other user blocks the
    // caller, not the reverse. Both cases give the same answer, so the caller does not learn which
    // one applied.
    if (!people.areContacts(caller, userId) || people.blocks(userId, caller))
        throw ServiceRefusal(403, "group_refused");
}

}  // namespace

// The state is built once and serves both as the event and as the answer, so callers must finish
// their changes to the record first. The user who made the request gets the event too if still a
// member.
ServiceResponse announceGroup(LoopbackService &service, const ConversationStore::Record &record,
                              std::optional<qint64> alsoTell) {
    const Json conversation = service.conversations().toJson(record);
    // An empty alsoTell equals no user id, so without it former members hear nothing.
    for (const auto &member : record.members)
        if (!member.leftAt || member.userId == alsoTell)
            service.realtime().push(member.userId, QStringLiteral("conversation"), conversation);
    return ServiceResponse::json(200, conversation);
}

// Another kind of conversation, a stranger, a former member and a plain member all get the same
// refusal. Once this has passed, activeMember() finds the same user, which is why the routes below
// use its result for the caller without a null test.
void requireGroupAdmin(const ConversationStore::Record &record, qint64 userId) {
    const ConversationStore::Member *member = record.member(userId);
    if (record.kind != QLatin1String("group") || !member || member->leftAt ||
        (member->role != owner && member->role != admin))
        throw ServiceRefusal(403, "not_admin");
}

// The handlers keep references to the service and its conversations, so both must outlive the
// routes. Those that change a group end in announceGroup(), which tells the members.
void addGroupRoutes(LoopbackService &service) {
    ConversationStore &conversations = service.conversations();

    service.route("POST", QStringLiteral("/api/conversations/group"), refusing([&service, &conversations](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      const QString title = textField(body, "title").trimmed();
                      // The title is trimmed first, so one made of blanks counts as empty.
                      if (title.isEmpty())
                          throw ServiceRefusal(400, "bad_request");
                      // The creator goes in first, and repeated ids are dropped: user 1 asking for
                      // 2, 3, 2 gives 1, 2, 3.
                      QList<qint64> members{*request.userId};
                      // Every id is checked before the group is created, so one refused contact
                      // means that no group comes into being.
                      for (qint64 id : idList(body, "member_ids")) {
                          checkAddable(service, *request.userId, id);
                          if (!members.contains(id))
                              members.append(id);
                      }
                      const qint64 id = conversations.create(QStringLiteral("group"), members, title);
                      // create() takes only the title, so the description is set on the stored
                      // record, before the members are told.
                      ConversationStore::Record &record = conversations.at(id);
                      record.description = textField(body, "description").trimmed();
                      return announceGroup(service, record);
                  }));

    // Title and description are replaced together, so a client that edits only one sends the other
    // along unchanged.
    service.route("PATCH", QStringLiteral("/api/conversations/{id}"), refusing([&service](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      ConversationStore::Record &record = groupOfAdmin(service, request);
                      const QString title = textField(body, "title").trimmed();
                      // Stands before the assignments, so a refused title leaves the old one in
                      // place.
                      if (title.isEmpty())
                          throw ServiceRefusal(400, "bad_request");
                      record.title = title;
                      record.description = textField(body, "description").trimmed();
                      return announceGroup(service, record);
                  }));

    service.route("DELETE", QStringLiteral("/api/conversations/{id}/avatar"), refusing([&service](const ServiceRequest &request) {
                      ConversationStore::Record &record = groupOfAdmin(service, request);
                      // The photo is kept with the attachments and its version with the
                      // conversation, so both have to change. The version goes up instead of back
                      // to zero, which keeps it different from the one the removed photo had.
                      service.attachments().conversationAvatars.erase(record.id);
                      ++record.avatarVersion;
                      return announceGroup(service, record);
                  }));

    service.route("POST", QStringLiteral("/api/conversations/{id}/members"), refusing([&service](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      ConversationStore::Record &record = groupOfAdmin(service, request);
                      for (qint64 id : idList(body, "user_ids")) {
                          checkAddable(service, *request.userId, id);
                          // record.member() also finds people who have left. Someone who returns
                          // gets the old entry back, so that the list holds no second one for the
                          // same id. It answers a const pointer, hence the cast; the record itself
                          // can be changed.
                          if (auto *member = const_cast<ConversationStore::Member *>(record.member(id))) {
                              member->leftAt.reset();
                              member->role = QStringLiteral("member");
                          } else {
                              // Growing the list can move its entries, so no pointer to a member
                              // may be kept across this step.
                              record.members.push_back(ConversationStore::Member{id, QStringLiteral("member"),
                                                                                 QDateTime::currentDateTimeUtc()});
                          }
                      }
                      return announceGroup(service, record);
                  }));

    // Serves both leaving, when {user} is the caller, and removing someone else; the two follow
    // different rules.
    service.route("DELETE", QStringLiteral("/api/conversations/{id}/members/{user}"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      ConversationStore::Record &record = conversations.forCaller(request, true);
                      const qint64 removed = memberParam(request);
                      // Only active members count, so removing the same person twice gives 404 the
                      // second time.
                      ConversationStore::Member *target = activeMember(record, removed);
                      if (!target)
                          throw ServiceRefusal(404, "not_found");
                      // The size includes former members, so it is only a first test; the count of
                      // active ones decides. An owner with one active member is refused, an owner
                      // whose only other member has left may go.
                      const bool others = record.members.size() > 1;
                      if (removed == *request.userId) {
                          // The owner hands the group over before leaving it.
                          if (target->role == owner && others && std::ranges::count_if(record.members, [](const auto &m) { return !m.leftAt; }) > 1)
                              throw ServiceRefusal(409, "owner_account");
                      } else {
                          // Asked only when removing someone else, since a plain member may leave
                          // without being an administrator.
                          requireGroupAdmin(record, *request.userId);
                          const bool callerOwns = activeMember(record, *request.userId)->role == owner;
                          // The owner can remove admins and members, an admin only plain members.
                          // Nobody gets past this for the owner.
                          if (target->role == owner || (target->role == admin && !callerOwns))
                              throw ServiceRefusal(403, "not_admin");
                      }
                      // The departure is recorded before the announcement, so the event shows the
                      // group without this member.
                      conversations.leave(record.id, removed);
                      // The removed user is named here because former members are otherwise left
                      // out, and their client would not learn of the removal.
                      announceGroup(service, record, removed);
                      // Answers a plain confirmation in place of the group's state that
                      // announceGroup() returns.
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));

    service.route("PATCH", QStringLiteral("/api/conversations/{id}/members/{user}"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      ConversationStore::Record &record = conversations.forCaller(request, true);
                      requireGroupAdmin(record, *request.userId);
                      // requireGroupAdmin() lets admins through as well, so the narrower test for
                      // the owner follows it.
                      if (activeMember(record, *request.userId)->role != owner)
                          throw ServiceRefusal(403, "not_admin");
                      const QString role = textField(body, "role");
                      // "owner" is not accepted as a new role; ownership moves only through the
                      // route below, which also takes it from the present owner.
                      if (role != admin && role != QLatin1String("member"))
                          throw ServiceRefusal(400, "bad_request");
                      ConversationStore::Member *target = activeMember(record, memberParam(request));
                      if (!target)
                          throw ServiceRefusal(404, "not_found");
                      // This holds when owners name themselves. Giving up the role here would
                      // leave the group with no owner.
                      if (target->role == owner)
                          throw ServiceRefusal(409, "last_admin");
                      target->role = role;
                      return announceGroup(service, record);
                  }));

    service.route("POST", QStringLiteral("/api/conversations/{id}/owner"),
                  refusing([&service, &conversations](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      ConversationStore::Record &record = conversations.forCaller(request, true);
                      requireGroupAdmin(record, *request.userId);
                      ConversationStore::Member *current = activeMember(record, *request.userId);
                      if (current->role != owner)
                          throw ServiceRefusal(403, "not_admin");
                      const auto next = body.find("user_id");
                      // A missing or non-integer "user_id" gives no heir and so ends in the same
                      // 404 as someone who is not an active member.
                      ConversationStore::Member *heir =
                          next != body.end() && next->is_number_integer() ? activeMember(record, next->get<qint64>()) : nullptr;
                      // Naming oneself must be refused: both assignments below would hit the same
                      // entry, first owner and then admin, and the group would have lost its
                      // owner.
                      if (!heir || heir == current)
                          throw ServiceRefusal(404, "not_found");
                      heir->role = owner;
                      // The former owner stays in the group as an admin. Both roles change before
                      // the announcement, so no event shows two owners.
                      current->role = admin;
                      return announceGroup(service, record);
                  }));
}
