// Chat locks and the account's notification settings:
// PUT /api/conversations/{id}/lock, PUT /api/me/chat-lock-code and
// PUT /api/me/notify. A change of the locks is pushed to the account's other
// connections as a "locks" event.
#include "lock_routes.h"

#include "conversation_routes.h"
#include "loopback_service.h"
#include "realtime_hub.h"

// Looks the account up with find, so asking about one that never locked anything adds no entry to
// the book. Such an account gets {"conversation_ids": [], "verifier": null}. Ids come out in
// ascending order, because the set keeps them sorted.
Json AccountLocks::recordOf(qint64 userId) const {
    Json ids = Json::array();
    QString verifier;
    if (const auto found = locks.find(userId); found != locks.end()) {
        for (const qint64 id : found->second.conversationIds)
            ids.push_back(id);
        verifier = found->second.verifier;
    }
    return Json{{"conversation_ids", ids}, {"verifier", verifier.isEmpty() ? Json() : Json(toStdString(verifier))}};
}

// The book is held as a direct child of the service and found by its type. The first call creates
// it and later calls return the same one, which lives as long as the service.
AccountLocks &accountLocks(LoopbackService &service) {
    auto *book = service.findChild<AccountLocks *>(QString(), Qt::FindDirectChildrenOnly);
    return book ? *book : *new AccountLocks(&service);
}

// The handlers keep a plain pointer to the book, which holds because the service owns both the
// book and its routes. They dereference userId unchecked: the routes take the default token
// access, so a request without a known user never gets this far.
void addLockRoutes(LoopbackService &service) {
    AccountLocks *book = &accountLocks(service);
    service.route("PUT", QStringLiteral("/api/conversations/{id}/lock"),
                  refusing([&service, book](const ServiceRequest &request) {
                      const ConversationStore::Record &conversation =
                          service.conversations().forCaller(request, false);
                      const Json body = request.json();
                      // A missing "locked" becomes null and is refused the same way as a value of
                      // another type.
                      const Json locked = body.value("locked", Json());
                      if (!locked.is_boolean())
                          throw ServiceRefusal(400, "bad_request");
                      // Creates the account's entry on first use. Being a set, it makes repeats
                      // harmless: locking 7 twice leaves [7], and unlocking an id that isn't
                      // locked changes nothing.
                      auto &ids = book->locks[*request.userId].conversationIds;
                      if (locked.get<bool>())
                          ids.insert(conversation.id);
                      else
                          ids.erase(conversation.id);
                      const Json record = book->recordOf(*request.userId);
                      service.realtime().push(*request.userId, QStringLiteral("locks"), record);
                      return ServiceResponse::json(200, record);
                  }));
    service.route("PUT", QStringLiteral("/api/me/chat-lock-code"),
                  refusing([&service, book](const ServiceRequest &request) {
                      const Json verifier = request.json().value("verifier", Json());
                      // An empty verifier is refused because the book uses the empty string for
                      // "no code set"; this route can replace a code but not remove it.
                      if (!verifier.is_string() || verifier.get<std::string>().empty())
                          throw ServiceRefusal(400, "bad_request");
                      book->locks[*request.userId].verifier = toQString(verifier.get<std::string>());
                      const Json record = book->recordOf(*request.userId);
                      service.realtime().push(*request.userId, QStringLiteral("locks"), record);
                      return ServiceResponse::json(200, record);
                  }));
    service.route("PUT", QStringLiteral("/api/me/notify"), refusing([book](const ServiceRequest &request) {
                      const Json body = request.json();
                      if (!body.is_object())
                          throw ServiceRefusal(400, "bad_request");
                      // The body replaces the earlier settings as a whole. Sending {"a": 1} and
                      // then {"b": 2} leaves only {"b": 2}.
                      book->notifySettings[*request.userId] = body;
                      return ServiceResponse::json(200, Json::object());
                  }));
}
