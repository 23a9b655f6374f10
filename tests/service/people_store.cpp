/*
 * Keeps relations between accounts in memory and turns them into the JSON that one particular
 * viewer gets. Contacts are stored once per pair and hold both ways, blocks have a direction, and
 * requests sit in a list in the order they were made, keeping their place when their status
 * changes. The lookups scan these collections, and syncFields combines them into the part of a
 * sync page about people. Account details come from the service each time, so a changed name shows
 * at once. References and pointers to requests last only until a request is added or dropped.
 */
#include "people_store.h"

#include "account_store.h"
#include "loopback_service.h"

#include "api/json_read.h"

#include <algorithm>

// A pair is stored as (smaller, larger), so the user may be either half and the other half is the
// contact. With (2, 5) and (5, 9), user 5 gets 2 and 9. The order of the set makes the result
// ascending.
std::vector<qint64> PeopleStore::contactsOf(qint64 userId) const {
    std::vector<qint64> found;
    for (const auto &[a, b] : _contacts)
        if (a == userId || b == userId)
            found.push_back(a == userId ? b : a);
    return found;
}

std::vector<qint64> PeopleStore::blockedBy(qint64 blocker) const {
    std::vector<qint64> found;
    for (const auto &[from, to] : _blocks)
        if (from == blocker)
            found.push_back(to);
    return found;
}

std::vector<qint64> PeopleStore::blockersOf(qint64 blocked) const {
    std::vector<qint64> found;
    for (const auto &[from, to] : _blocks)
        if (to == blocked)
            found.push_back(from);
    return found;
}

// Only a pending request in the same direction is reused, with its last_sent_at unchanged. A
// pending one from 2 to 1 does not stop a new one from 1 to 2; pendingBetween finds either
// direction. Settled requests are passed over, so asking again after one makes a new record.
PeopleStore::Request &PeopleStore::request(qint64 from, qint64 to) {
    const auto existing = std::ranges::find_if(_requests, [&](const Request &r) {
        return r.from == from && r.to == to && r.status == QLatin1String("pending");
    });
    if (existing != _requests.end())
        return *existing;
    _requests.push_back(Request{_nextRequestId++, from, to, QStringLiteral("pending"),
                                QDateTime::currentDateTimeUtc(), false});
    return _requests.back();
}

// Finds requests of whatever status, so a caller that needs a pending one must check. Null means
// that the id is unknown.
PeopleStore::Request *PeopleStore::findRequest(qint64 id) {
    const auto found = std::ranges::find(_requests, id, &Request::id);
    return found == _requests.end() ? nullptr : &*found;
}

// Returns a copy: changes to it do not reach the store. Use findRequest with its id for that.
std::optional<PeopleStore::Request> PeopleStore::pendingBetween(qint64 a, qint64 b) const {
    for (const Request &r : _requests)
        if (r.status == QLatin1String("pending") && ((r.from == a && r.to == b) || (r.from == b && r.to == a)))
            return r;
    return std::nullopt;
}

// Settled requests between the two stay in the list and can still be found by id.
void PeopleStore::dropRequestsBetween(qint64 a, qint64 b) {
    std::erase_if(_requests, [&](const Request &r) {
        return r.status == QLatin1String("pending") && ((r.from == a && r.to == b) || (r.from == b && r.to == a));
    });
}

// The map is keyed by token, so finding an owner means a scan. If an owner had several tokens, the
// first in token order would be given.
std::optional<QString> PeopleStore::linkOf(qint64 userId) const {
    for (const auto &[token, owner] : links)
        if (owner == userId)
            return token;
    return std::nullopt;
}

Json PeopleStore::userJson(qint64 userId, qint64 viewerId) const {
    const Json &account = _service.user(userId);
    // The defaults stand in for fields the account lacks, so clients find every key present.
    return Json{{"id", userId},
                {"username", account.value("username", Json(""))},
                {"display_name", account.value("display_name", Json(""))},
                {"status", account.value("status", Json(""))},
                {"avatar_version", account.value("avatar_version", Json(0))},
                {"is_contact", areContacts(userId, viewerId)}};
}

Json PeopleStore::requestJson(const Request &request, qint64 viewerId) const {
    return Json{{"id", request.id},
                {"from", userJson(request.from, viewerId)},
                {"to", userJson(request.to, viewerId)},
                {"status", request.status.toStdString()},
                {"last_sent_at", jsonDate(request.lastSentAt)},
                {"archived", request.archived}};
}

// The expiry is not stored but counted from the creation: an invitation of 1 March expires on 31
// March.
Json PeopleStore::invitationJson(const Invitation &invitation) const {
    return Json{{"id", invitation.id},
                {"email", invitation.email.toStdString()},
                {"status", invitation.status.toStdString()},
                {"created_at", jsonDate(invitation.createdAt)},
                {"expires_at", jsonDate(invitation.createdAt.addDays(30))},
                {"link", _service.accounts().invitationLink(invitation.code).toStdString()},
                {"archived", invitation.archived},
                {"resends_left", invitation.resendsLeft}};
}

Json PeopleStore::syncFields(qint64 userId) const {
    Json contacts = Json::array();
    for (qint64 id : contactsOf(userId))
        contacts.push_back(userJson(id, userId));
    Json incoming = Json::array();
    Json outgoing = Json::array();
    // New requests are appended, so walking backwards lists the newest first.
    for (auto request = _requests.rbegin(); request != _requests.rend(); ++request) {
        if (request->status != QLatin1String("pending"))
            continue;
        if (request->to == userId)
            incoming.push_back(requestJson(*request, userId));
        else if (request->from == userId)
            outgoing.push_back(requestJson(*request, userId));
    }
    // The nested braces become an object because each inner pair starts with a string. Empty id
    // lists are sent as [] and not as null.
    return Json{{"contacts", contacts},
                {"contact_requests", {{"incoming", incoming}, {"outgoing", outgoing}}},
                {"blocked_user_ids", Json(blockedBy(userId))},
                {"blocked_by_user_ids", Json(blockersOf(userId))}};
}
