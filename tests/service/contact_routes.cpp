// The people endpoints: contacts, contact requests, blocks, e-mail
// invitations and contact links. A caller sees and changes only the records
// that name them; everyone else's read as not found.
#include "account_store.h"
#include "conversation_routes.h"
#include "loopback_service.h"
#include "people_store.h"
#include "realtime_hub.h"

namespace {

qint64 idOf(const ServiceRequest &request) { return pathId(request, QStringLiteral("id")); }

// The "user_id" of the body, which must be an integer (else 400) and belong to a known user (else
// 404). The type is checked first because reading a string as a number would throw a JSON error
// instead of a refusal.
qint64 userIdIn(LoopbackService &service, const Json &body) {
    const auto found = body.find("user_id");
    if (found == body.end() || !found->is_number_integer())
        throw ServiceRefusal(400, "bad_request");
    const qint64 id = found->get<qint64>();
    if (!service.users().contains(id))
        throw ServiceRefusal(404, "not_found");
    return id;
}

Json ok() { return Json{{"ok", true}}; }

// Both become contacts; both hear of it, the sender of the request as an acceptance.
void accept(LoopbackService &service, PeopleStore::Request &request) {
    // Checks nothing itself: the caller must have made sure that the request is pending. The
    // request must be the stored record, since its status is changed in place. When user 2 accepts
    // the request of user 1, user 1 is sent user 2's record with "accepted", and user 2 is sent
    // user 1's record without it.
    PeopleStore &people = service.people();
    request.status = QStringLiteral("accepted");
    people.connect(request.from, request.to);
    service.realtime().push(request.from, QStringLiteral("contact"),
                            Json{{"user", people.userJson(request.to, request.from)}, {"accepted", true}});
    service.realtime().push(request.to, QStringLiteral("contact"), Json{{"user", people.userJson(request.from, request.to)}});
}

// A request from one user to another: refused while either blocks the other
// or they are contacts already; the other's pending request is accepted instead.
Json requestContact(LoopbackService &service, qint64 from, qint64 to) {
    PeopleStore &people = service.people();
    if (from == to)
        throw ServiceRefusal(400, "bad_request");
    // The caller's own block is looked at first, so when both block each other the answer is
    // "you_blocked".
    if (people.blocks(from, to))
        throw ServiceRefusal(403, "you_blocked");
    if (people.blocks(to, from))
        throw ServiceRefusal(403, "blocked_you");
    if (people.areContacts(from, to))
        throw ServiceRefusal(409, "already_contacts");
    // Two users who ask each other need no further step: if 2 has already asked 1, then 1 asking 2
    // accepts the request of 2, and no second one is created. The record is fetched by its id
    // because accept changes it in place.
    if (const auto theirs = people.pendingBetween(from, to); theirs && theirs->from == to) {
        PeopleStore::Request &accepted = *people.findRequest(theirs->id);
        accept(service, accepted);
        return people.requestJson(accepted, from);
    }
    // A pending request from the other user was handled above, so one found here is the caller's
    // own.
    if (people.pendingBetween(from, to))
        throw ServiceRefusal(409, "already_requested");
    const PeopleStore::Request &created = people.request(from, to);
    // The recipient's event and the sender's answer tell the same request, each made for the user
    // who gets it.
    service.realtime().push(to, QStringLiteral("contact_request"), people.requestJson(created, to));
    return people.requestJson(created, from);
}

// The request of the path when the caller is its sender (or recipient).
PeopleStore::Request &requestOfCaller(LoopbackService &service, const ServiceRequest &request, bool sender) {
    // The flag picks the side that the caller must be on. For a request from 1 to 2, user 1 passes
    // with sender true but gets 404 with false, just as for an id that does not exist. So nobody
    // can accept their own request.
    PeopleStore::Request *found = service.people().findRequest(idOf(request));
    if (!found || (sender ? found->from : found->to) != *request.userId)
        throw ServiceRefusal(404, "not_found");
    return *found;
}

// Keeps a request from being settled twice: once accepted, declined or cancelled it answers 409.
// Whose request it is gets checked first, so a stranger sees 404 whatever its status.
PeopleStore::Request &pendingOfCaller(LoopbackService &service, const ServiceRequest &request, bool sender) {
    PeopleStore::Request &found = requestOfCaller(service, request, sender);
    if (found.status != QLatin1String("pending"))
        throw ServiceRefusal(409, "not_pending");
    return found;
}

PeopleStore::Invitation &invitationOfCaller(LoopbackService &service, const ServiceRequest &request) {
    auto &invitations = service.people().invitations;
    const qint64 id = idOf(request);
    // The id and the inviter must both match, so another user's invitation looks the same as a
    // missing one. The result refers to the stored element: changes through it last, but it must
    // not be used once that element is erased.
    const auto found = std::ranges::find_if(invitations, [&](const PeopleStore::Invitation &invitation) {
        return invitation.id == id && invitation.inviterId == *request.userId;
    });
    if (found == invitations.end())
        throw ServiceRefusal(404, "not_found");
    return *found;
}

qint64 linkOwner(LoopbackService &service, const ServiceRequest &request) {
    // Links are keyed by their token, with the owner's id as the value. A token that was replaced
    // is gone from the map and reads as not found.
    const auto found = service.people().links.find(request.params.at(QStringLiteral("token")));
    if (found == service.people().links.end())
        throw ServiceRefusal(404, "not_found");
    return found->second;
}

void addRequestRoutes(LoopbackService &service) {
    // The handlers run long after this function has returned. They refer to the service and its
    // store, not to anything local, so the service must outlive its routes.
    PeopleStore &people = service.people();

    service.route("POST", QStringLiteral("/api/contact-requests"), refusing([&service](const ServiceRequest &request) {
                      // The answer may already have the status "accepted", when the other user had
                      // asked first.
                      const qint64 to = userIdIn(service, objectBody(request));
                      return ServiceResponse::json(200, requestContact(service, *request.userId, to));
                  }));

    service.route("POST", QStringLiteral("/api/contact-requests/{id}/accept"),
                  refusing([&service](const ServiceRequest &request) {
                      accept(service, pendingOfCaller(service, request, false));
                      return ServiceResponse::json(200, ok());
                  }));

    service.route("POST", QStringLiteral("/api/contact-requests/{id}/decline"),
                  refusing([&service](const ServiceRequest &request) {
                      // Writes through the returned reference into the stored request. No event is
                      // pushed, so the sender is not told.
                      pendingOfCaller(service, request, false).status = QStringLiteral("declined");
                      return ServiceResponse::json(200, ok());
                  }));

    service.route("DELETE", QStringLiteral("/api/contact-requests/{id}"), refusing([&service](const ServiceRequest &request) {
                      // Only the sender can cancel. The recipient hears of it under the same event
                      // name as a new request, but with just the id and the status "cancelled" in
                      // place of the full record.
                      PeopleStore::Request &cancelled = pendingOfCaller(service, request, true);
                      cancelled.status = QStringLiteral("cancelled");
                      service.realtime().push(cancelled.to, QStringLiteral("contact_request"),
                                              Json{{"id", cancelled.id}, {"status", "cancelled"}});
                      return ServiceResponse::json(200, ok());
                  }));

    service.route("POST", QStringLiteral("/api/contact-requests/{id}/resend"),
                  refusing([&service, &people](const ServiceRequest &request) {
                      PeopleStore::Request &resent = pendingOfCaller(service, request, true);
                      // A resend only renews the time; the request keeps its id and status, and no
                      // event is pushed.
                      resent.lastSentAt = QDateTime::currentDateTimeUtc();
                      return ServiceResponse::json(200, people.requestJson(resent, *request.userId));
                  }));

    service.route("PUT", QStringLiteral("/api/contact-requests/{id}/archive"),
                  refusing([&service, &people](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // Uses requestOfCaller and not pendingOfCaller, so the sender can also
                      // archive a request that is already settled. A body without "archived" takes
                      // it out of the archive.
                      PeopleStore::Request &changed = requestOfCaller(service, request, true);
                      changed.archived = body.value("archived", false);
                      return ServiceResponse::json(200, people.requestJson(changed, *request.userId));
                  }));
}

void addContactAndBlockRoutes(LoopbackService &service) {
    PeopleStore &people = service.people();

    service.route("DELETE", QStringLiteral("/api/contacts/{id}"), refusing([&service, &people](const ServiceRequest &request) {
                      const qint64 other = idOf(request);
                      // Also covers ids that belong to no contact of the caller, so nobody else
                      // gets an event about a contact that never was.
                      if (!people.areContacts(*request.userId, other))
                          throw ServiceRefusal(404, "not_found");
                      people.disconnect(*request.userId, other);
                      // The same event name as for a new contact; the "removed" status tells the
                      // two apart. The caller gets no event, only the answer.
                      service.realtime().push(other, QStringLiteral("contact"),
                                              Json{{"user", people.userJson(*request.userId, other)},
                                                   {"status", "removed"}});
                      return ServiceResponse::json(200, ok());
                  }));

    // Not wrapped in refusing, unlike the handlers that throw a ServiceRefusal: there is nothing
    // to refuse here, and a caller who blocks nobody gets an empty list.
    service.route("GET", QStringLiteral("/api/blocks"), [&people](const ServiceRequest &request) {
        Json list = Json::array();
        for (qint64 id : people.blockedBy(*request.userId))
            list.push_back(people.userJson(id, *request.userId));
        return ServiceResponse::json(200, list);
    });

    service.route("POST", QStringLiteral("/api/blocks"), refusing([&service, &people](const ServiceRequest &request) {
                      const qint64 other = userIdIn(service, objectBody(request));
                      if (other == *request.userId)
                          throw ServiceRefusal(400, "bad_request");
                      people.block(*request.userId, other);
                      // Needed because accepting looks only at the recipient and the status, not
                      // at blocks: a request left pending could still make the two contacts after
                      // the block.
                      people.dropRequestsBetween(*request.userId, other);
                      return ServiceResponse::json(200, ok());
                  }));

    service.route("DELETE", QStringLiteral("/api/blocks/{id}"), refusing([&people](const ServiceRequest &request) {
                      // Nothing checks first whether the block exists, so the route has no 404 of
                      // its own for a user who was not blocked.
                      people.unblock(*request.userId, idOf(request));
                      return ServiceResponse::json(200, ok());
                  }));

    service.route("POST", QStringLiteral("/api/contacts/add-by-email"), refusing([&service, &people](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // Brought to one form before it is looked up or stored, so " A@B " and "a@b"
                      // mean the same account. Containing an "@" is the only test of its form.
                      const QString email = textField(body, "email").trimmed().toLower();
                      if (!email.contains(QLatin1Char('@')))
                          throw ServiceRefusal(400, "invalid_email");
                      AccountStore &accounts = service.accounts();
                      // An address with an account leads to an ordinary contact request, with all
                      // the refusals of requestContact; the caller's own address, for example,
                      // gives 400. No mail is sent and no invitation is used up.
                      if (const auto known = accounts.userByEmail(email)) {
                          const Json answer = requestContact(service, *request.userId, *known);
                          // "accepted" means that the other user's pending request was taken up,
                          // so there is no open request left to return.
                          const bool accepted = answer["status"] == "accepted";
                          Json result{{"result", accepted ? "accepted" : "request"}, {"email_sent", false}};
                          if (!accepted)
                              result["request"] = answer;
                          return ServiceResponse::json(200, result);
                      }
                      // A reference to the stored user, so that the new count lasts. Users without
                      // the fields start at 0 used of 5: with 4 used the invitation goes out and
                      // the count becomes 5, and the next one is refused.
                      Json &me = service.user(*request.userId);
                      const qint64 used = me.value("invites_used", qint64(0));
                      if (used >= me.value("invite_quota", qint64(5)))
                          throw ServiceRefusal(403, "invites_closed");
                      me["invites_used"] = used + 1;
                      PeopleStore::Invitation invitation{people.nextInvitationId++, *request.userId, email,
                                                         QStringLiteral("pending"), AccountStore::randomToken(),
                                                         QDateTime::currentDateTimeUtc()};
                      // An invitation is kept in two places under one code: here for whoever opens
                      // the code, and in people.invitations for the inviter's own list. Both
                      // entries have to be added and removed together.
                      accounts.invites[invitation.code] = AccountStore::Invite{*request.userId, email};
                      accounts.mail(email, QStringLiteral("invitation"), invitation.code);
                      people.invitations.push_back(invitation);
                      return ServiceResponse::json(200, Json{{"result", "invitation"},
                                                             {"email_sent", true},
                                                             {"invitation", people.invitationJson(invitation)}});
                  }));
}

void addInvitationAndLinkRoutes(LoopbackService &service) {
    PeopleStore &people = service.people();

    service.route("GET", QStringLiteral("/api/me/invitations"), [&people](const ServiceRequest &request) {
        Json list = Json::array();
        for (const auto &invitation : people.invitations)
            if (invitation.inviterId == *request.userId)
                list.push_back(people.invitationJson(invitation));
        return ServiceResponse::json(200, list);
    });

    service.route("POST", QStringLiteral("/api/me/invitations/{id}/resend"),
                  refusing([&service, &people](const ServiceRequest &request) {
                      PeopleStore::Invitation &invitation = invitationOfCaller(service, request);
                      // Checked before the count goes down, so it never drops below zero here. The
                      // mail repeats the same code, which keeps the earlier mail valid too.
                      if (invitation.resendsLeft <= 0)
                          throw ServiceRefusal(429, "too_many_resends");
                      --invitation.resendsLeft;
                      service.accounts().mail(invitation.email, QStringLiteral("invitation"), invitation.code);
                      return ServiceResponse::json(200, Json{{"invitation", people.invitationJson(invitation)},
                                                             {"email_sent", true}});
                  }));

    service.route("DELETE", QStringLiteral("/api/me/invitations/{id}"), refusing([&service, &people](const ServiceRequest &request) {
                      // A copy, not a reference: the predicate below reads its id while the
                      // elements of the list are being erased and possibly moved.
                      const PeopleStore::Invitation invitation = invitationOfCaller(service, request);
                      // Without this the code would still open after the invitation is gone from
                      // the inviter's list.
                      service.accounts().invites.erase(invitation.code);
                      std::erase_if(people.invitations, [&](const auto &i) { return i.id == invitation.id; });
                      Json &me = service.user(*request.userId);
                      // Gives the used invitation back, but not below zero: 3 becomes 2, and 0
                      // stays 0. The explicit type is needed because the literal 0 is an int and
                      // std::max wants both arguments alike.
                      me["invites_used"] = std::max<qint64>(0, me.value("invites_used", qint64(0)) - 1);
                      return ServiceResponse::json(200, ok());
                  }));

    service.route("PUT", QStringLiteral("/api/me/invitations/{id}/archive"), refusing([&service](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      invitationOfCaller(service, request).archived = body.value("archived", false);
                      return ServiceResponse::json(200, ok());
                  }));

    // Open access, since someone who was invited has no account yet. The handler must therefore
    // not read request.userId, and it tells only the invited address and the inviter's display
    // name.
    service.route("GET", QStringLiteral("/api/invitations/{code}"), refusing([&service](const ServiceRequest &request) {
                      const auto &invites = service.accounts().invites;
                      const auto found = invites.find(request.params.at(QStringLiteral("code")));
                      if (found == invites.end())
                          throw ServiceRefusal(404, "invalid_code");
                      return ServiceResponse::json(
                          200, Json{{"email", found->second.email.toStdString()},
                                    {"inviter", service.user(found->second.inviterId).value("display_name", Json(""))}});
                  }), LoopbackService::Access::open);

    // The handlers below capture this helper by value, because it is a local that is gone when
    // they run; the service inside it is held by reference.
    auto linkUrl = [&service](const QString &token) {
        return (service.baseUrl() + QStringLiteral("/c/") + token).toStdString();
    };
    service.route("GET", QStringLiteral("/api/me/contact-link"), [&people, linkUrl](const ServiceRequest &request) {
        const std::optional<QString> token = people.linkOf(*request.userId);
        // A user without a link gets a null "url" and not a 404.
        return ServiceResponse::json(200, Json{{"url", token ? Json(linkUrl(*token)) : Json()}});
    });

    service.route("POST", QStringLiteral("/api/me/contact-link"), [&people, linkUrl](const ServiceRequest &request) {
        // A new link replaces the old one, which stops working.
        if (const std::optional<QString> old = people.linkOf(*request.userId))
            people.links.erase(*old);
        // The old token is erased before the new one is stored, so a user has at most one link and
        // linkOf has a single entry to find.
        const QString token = AccountStore::randomToken(20);
        people.links[token] = *request.userId;
        return ServiceResponse::json(200, Json{{"url", linkUrl(token)}});
    });

    service.route("GET", QStringLiteral("/api/contact-links/{token}"), refusing([&service, &people](const ServiceRequest &request) {
                      // Only shows whose link it is and changes nothing. "self" lets the client
                      // recognise the caller's own link, and "contact" one of somebody already
                      // connected.
                      const qint64 owner = linkOwner(service, request);
                      return ServiceResponse::json(200, Json{{"contact", people.areContacts(owner, *request.userId)},
                                                             {"display_name", service.user(owner).value("display_name", Json(""))},
                                                             {"self", owner == *request.userId},
                                                             {"user_id", owner}});
                  }));

    service.route("POST", QStringLiteral("/api/contact-links/{token}"), refusing([&service](const ServiceRequest &request) {
                      const qint64 owner = linkOwner(service, request);
                      // The link only supplies the other user; the rules of a request still hold.
                      // The owner opening it gets 400, a contact gets 409, and a caller whom the
                      // owner has already asked becomes a contact at once.
                      return ServiceResponse::json(200, requestContact(service, *request.userId, owner));
                  }));
}

}  // namespace

// Adds the people endpoints to the service. It needs the service's stores to exist already, as the
// handlers keep references to them.
void addContactRoutes(LoopbackService &service) {
    addRequestRoutes(service);
    addContactAndBlockRoutes(service);
    addInvitationAndLinkRoutes(service);
}
