/*
 * Builds the answers of three GET routes from the stores the service holds. The sync handler
 * gathers the caller's active conversations, merges their messages into one list ordered by id and
 * cuts it to a page; a client sends the returned cursor back as "since" until has_more is false.
 * The other two answer with one conversation's messages and one user's names. Malformed numbers
 * and users the caller may not see end a handler with a thrown ServiceRefusal.
 */
#include "sync_routes.h"

#include "conversation_routes.h"
#include "lock_routes.h"
#include "loopback_service.h"
#include "people_store.h"

#include <algorithm>

namespace {

// A non-negative integer of the query, else the fallback; a malformed one is refused.
qint64 queryInt(const ServiceRequest &request, const QString &name, qint64 fallback) {
    const QString text = request.queryValue(name);
    // An empty value counts as not given, so "since=" yields the fallback and not a 400.
    if (text.isEmpty())
        return fallback;
    bool valid = false;
    const qint64 value = text.toLongLong(&valid);
    // toLongLong also reports overflow as invalid, so "abc", "-1" and "9223372036854775808" are
    // all refused.
    if (!valid || value < 0)
        throw ServiceRefusal(400, "bad_request");
    return value;
}

// The conversations the user is in; those they left are forgotten.
std::vector<const ConversationStore::Record *> conversationsOf(const ConversationStore &store, qint64 userId) {
    std::vector<const ConversationStore::Record *> found;
    for (qint64 id : store.idsOf(userId))
        if (store.find(id)->isActiveMember(userId))
            found.push_back(store.find(id));
    return found;
}

}  // namespace

void addSyncRoutes(LoopbackService &service, int pageSize) {
    auto &conversations = service.conversations();

    // The stores are captured by reference and pageSize by value, because the handler runs after
    // this function has returned.
    service.route("GET", QStringLiteral("/api/sync"),
                  refusing([&service, &conversations, &people = service.people(), &locks = accountLocks(service),
                            pageSize](const ServiceRequest &request) {
                      const qint64 me = *request.userId;
                      const qint64 since = queryInt(request, QStringLiteral("since"), 0);
                      Json records = Json::array();
                      Json ids = Json::array();
                      Json wraps = Json::array();
                      std::vector<Json> messages;
                      // Conversations, ids and wraps go out whole with each page; only the
                      // messages are filtered by the cursor.
                      for (const auto *record : conversationsOf(conversations, me)) {
                          records.push_back(conversations.toJson(*record));
                          ids.push_back(record->id);
                          // A wrap without a user_id compares as null and is left out.
                          for (const auto &[epoch, list] : record->wraps)
                              for (const Json &wrap : list)
                                  if (wrap.value("user_id", Json()) == Json(me))
                                      wraps.push_back(wrap);
                          for (const Json &message : record->messages)
                              if (message["id"].get<qint64>() > since)
                                  messages.push_back(message);
                      }
                      // One cursor serves all conversations, so the merged list must be in id
                      // order before the cut. With ids 1, 2, 5 in one conversation and 3, 4 in
                      // another, an unsorted page of three would end at 5, and the next request
                      // would skip 3 and 4.
                      std::ranges::sort(messages, {}, [](const Json &m) { return m["id"].get<qint64>(); });
                      const bool more = messages.size() > static_cast<std::size_t>(pageSize);
                      if (more)
                          messages.resize(pageSize);
                      // An empty page hands back the caller's own cursor, so a client that is up
                      // to date does not start again from 0.
                      const qint64 cursor = messages.empty() ? since : messages.back()["id"].get<qint64>();
                      const Json page = {{"conversations", records},
                                         {"conversation_ids", ids},
                                         {"messages", Json(messages)},
                                         {"key_wraps", wraps},
                                         {"cursor", cursor},
                                         {"has_more", more}};
                      // A field from syncFields replaces a page field of the same name; locks and
                      // privacy are set later and win over both.
                      Json answer = page;
                      answer.update(people.syncFields(me));
                      answer["locks"] = locks.recordOf(me);
                      // The account's privacy choices, as PUT /api/me/privacy keeps them.
                      answer["privacy"] = service.user(me).value("privacy", Json::object());
                      return ServiceResponse::json(200, answer);
                  }));

    service.route("GET", QStringLiteral("/api/conversations/{id}/messages"),
                  refusing([&conversations](const ServiceRequest &request) {
                      const auto &record = conversations.forCaller(request, false);
                      // For both numbers 0 means no bound, the same as leaving them out.
                      const qint64 before = queryInt(request, QStringLiteral("before"), 0);
                      const qint64 limit = queryInt(request, QStringLiteral("limit"), 0);
                      // Trimming from the front keeps the newest only because the record holds its
                      // messages oldest first.
                      std::vector<Json> older;
                      for (const Json &message : record.messages)
                          if (before == 0 || message["id"].get<qint64>() < before)
                              older.push_back(message);
                      // The newest `limit` of them (all without one), oldest first.
                      if (limit > 0 && older.size() > static_cast<std::size_t>(limit))
                          older.erase(older.begin(), older.end() - limit);
                      return ServiceResponse::json(200, Json(older));
                  }));

    service.route("GET", QStringLiteral("/api/users/{id}"), refusing([&service](const ServiceRequest &request) {
                      bool valid = false;
                      // An id that is not a number gets the same 404 as a hidden user.
                      const qint64 id = request.params.at(QStringLiteral("id")).toLongLong(&valid);
                      if (!valid)
                          throw ServiceRefusal(404, "not_found");
                      // Only users the caller shares a conversation with are visible.
                      if (id != *request.userId && !service.conversations().peersOf(*request.userId).contains(id) &&
                          !service.people().areContacts(id, *request.userId))
                          throw ServiceRefusal(404, "not_found");
                      const Json &account = service.user(id);
                      // Just these fields are copied, which keeps the rest of the account, such as
                      // its privacy choices, out of the answer.
                      const Json user = {{"id", id},
                                         {"username", account.value("username", Json(""))},
                                         {"display_name", account.value("display_name", Json(""))}};
                      return ServiceResponse::json(200, user);
                  }));
}
