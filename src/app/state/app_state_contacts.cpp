// Everything about other people: contacts, contact requests both ways,
// e-mail invitations, contact links, blocking, user records and the pictures
// of users and groups. Each operation changes the state only after its
// request succeeded.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "state/app_state_logging.h"
#include "storage/local_db.h"

#include <QUrl>

#include <algorithm>

namespace {

QString idPath(const char *prefix, qint64 id) { return QLatin1String(prefix) + QString::number(id); }

// With the default action the path names the request itself, as cancelRequest needs it. Request 12
// with "/accept" gives /api/contact-requests/12/accept.
QString requestPath(const ContactRequest &request, const char *action = "") {
    return idPath("/api/contact-requests/", request.id) + QLatin1String(action);
}

// A code or token from a link as one URL-encoded path segment. Names that
// would change which path is asked for ("." and "..", separators) and
// control characters make it an invalid link.
QString linkSegment(const QString &token) {
    const bool invalid = token.isEmpty() || token == QLatin1String(".") || token == QLatin1String("..") ||
                         token.contains(QLatin1Char('/')) || token.contains(QLatin1Char('\\')) ||
                         std::ranges::any_of(token, [](QChar c) { return c.category() == QChar::Other_Control; });
    // Raised before anything is sent, in the form of a service error, so callers handle a bad link
    // like any other refused request.
    if (invalid)
        throw ApiException(400, QStringLiteral("invalid_link"), {});
    // Encoding keeps characters such as "?" or "#" from ending the path: "a?b" becomes "a%3Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(token));
}

// Only a JSON true counts; a missing field, the number 1 or the text "true" give false.
bool exactlyTrue(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && *value == Json(true);
}

void removeById(QList<ContactRequest> &requests, qint64 id) {
    requests.removeIf([id](const ContactRequest &request) { return request.id == id; });
}

}  // namespace

QList<UserInfo> AppState::sortedContacts() const {
    QList<UserInfo> sorted;
    for (const auto &[id, contact] : _account.contacts)
        sorted.append(contact);
    // Compares lower-case names, so "anna" comes before "Bernd"; plain comparison would put all
    // capitals first.
    std::ranges::stable_sort(sorted, {}, [](const UserInfo &user) { return user.displayName.toLower(); });
    return sorted;
}

// Ranks contacts by the number of messages the user sent them in the last 60 days and returns at
// most five. Only messages already loaded are counted, so the result can change as more history is
// loaded.
QList<UserInfo> AppState::frequentContacts() const {
    if (!_account.me)
        return {};
    const qint64 myId = _account.me->id;
    const QDateTime cutOff = _clock.now().addDays(-60);
    std::map<qint64, qint64> counts;
    for (const auto &[id, conversation] : _account.conversations) {
        // Groups and system conversations have no single partner to rank, and locked ones are kept
        // from showing up here.
        if (conversation.isGroup() || conversation.isSystem() || _account.lockedIds.contains(id))
            continue;
        const std::optional<Member> peer = conversation.other(myId);
        // Only people still among the contacts go on, which the lookup with at() below depends on.
        if (!peer || !_account.contacts.contains(peer->userId))
            continue;
        const QList<Message> loaded = _messages.value(id);
        const qint64 count = std::ranges::count_if(loaded, [&](const Message &message) {
            // Received messages do not count, so someone who writes a lot without a reply from the
            // user does not rise in the list.
            return message.senderId == myId && message.kind != QLatin1String("system") && message.createdAt > cutOff;
        });
        if (count > 0)
            counts[peer->userId] = count;
    }
    QList<std::pair<qint64, qint64>> ranked(counts.begin(), counts.end());
    // Highest count first. The map delivers the pairs by user id and the sort is stable, so equal
    // counts stay in ascending id order.
    std::ranges::stable_sort(ranked, std::greater{}, &std::pair<qint64, qint64>::second);
    QList<UserInfo> frequent;
    // first() must not be asked for more than there is: with 3 ranked contacts it takes 3, with 8
    // it takes 5.
    for (const auto &[userId, count] : ranked.first(std::min<qsizetype>(5, ranked.size())))
        frequent.append(_account.contacts.at(userId));
    return frequent;
}

// Hands the record to the caller only; contacts and other state stay as they are.
QCoro::Task<UserInfo> AppState::loadUser(qint64 userId) {
    co_return UserInfo::fromJson(co_await _api.get(idPath("/api/users/", userId)));
}

QCoro::Task<QList<UserInfo>> AppState::listBlocked() {
    const Json answer = co_await _api.get(QStringLiteral("/api/blocks"));
    QList<UserInfo> users;
    // An answer that is not a list is read as an empty one.
    for (const Json &element : answer.is_array() ? answer : Json::array())
        users.append(UserInfo::fromJson(element));
    co_return users;
}

// Blocking also drops the open requests between the two, received and sent, so neither list goes
// on offering them. If the request fails, the exception leaves before any of this.
QCoro::Task<> AppState::blockUser(qint64 userId) {
    const Json body{{"user_id", userId}};
    co_await _api.post(QStringLiteral("/api/blocks"), body);
    _account.blocked.insert(userId);
    _account.incoming.removeIf([userId](const ContactRequest &request) { return request.from.id == userId; });
    _account.outgoing.removeIf([userId](const ContactRequest &request) { return request.to.id == userId; });
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<> AppState::unblockUser(qint64 userId) {
    co_await _api.delete_(idPath("/api/blocks/", userId));
    _account.blocked.erase(userId);
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<> AppState::removeContact(qint64 userId) {
    co_await _api.delete_(idPath("/api/contacts/", userId));
    _account.contacts.erase(userId);
    // Only the contact entry is removed here; what else follows from it is left to the resync.
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<> AppState::requestContact(qint64 userId) {
    const Json body{{"user_id", userId}};
    co_await _contactRequested(co_await _api.post(QStringLiteral("/api/contact-requests"), body));
}

void AppState::_putOutgoing(const ContactRequest &request) {
    // Removing the same id first keeps one entry per request, and a repeated request moves to the
    // top.
    removeById(_account.outgoing, request.id);
    _account.outgoing.prepend(request);
}

// Shared by requestContact and useContactLink. A pending request joins the outgoing list; with any
// other status the outcome lies in other data, so a sync fetches it before listeners are told.
QCoro::Task<> AppState::_contactRequested(Json answer) {
    const ContactRequest request = ContactRequest::fromJson(answer);
    if (request.status == QLatin1String("pending"))
        _putOutgoing(request);
    else
        co_await sync();
    notifyListeners();
}

QCoro::Task<> AppState::acceptRequest(ContactRequest request) {
    co_await _api.post(requestPath(request, "/accept"));
    removeById(_account.incoming, request.id);
    // The sender's record came with the request, so the contact appears at once without waiting
    // for the sync.
    _account.contacts[request.from.id] = request.from;
    notifyListeners();
    // Runs detached, so accepting is finished for the caller even if the sync takes long or fails.
    detach(sync(), "sync: ");
}

QCoro::Task<> AppState::declineRequest(ContactRequest request) {
    co_await _api.post(requestPath(request, "/decline"));
    removeById(_account.incoming, request.id);
    notifyListeners();
}

QCoro::Task<> AppState::cancelRequest(ContactRequest request) {
    co_await _api.delete_(requestPath(request));
    removeById(_account.outgoing, request.id);
    notifyListeners();
}

QCoro::Task<> AppState::resendRequest(ContactRequest request) {
    const ContactRequest resent = ContactRequest::fromJson(co_await _api.post(requestPath(request, "/resend")));
    // Replaces the entry in place, so its position in the list stays. If it has left the list
    // meanwhile, the renewed request is not added again.
    std::ranges::replace_if(_account.outgoing, [&](const ContactRequest &r) { return r.id == request.id; }, resent);
    notifyListeners();
}

QCoro::Task<> AppState::archiveRequest(ContactRequest request, bool archived) {
    const Json body{{"archived", archived}};
    // The service's answer replaces the local entry instead of a flag being flipped here, so both
    // sides agree on all fields.
    const ContactRequest changed = ContactRequest::fromJson(co_await _api.put(requestPath(request, "/archive"), body));
    std::ranges::replace_if(_account.outgoing, [&](const ContactRequest &r) { return r.id == request.id; }, changed);
    notifyListeners();
}

// The service decides what the address leads to: a request to an existing user, an immediate
// contact or an e-mail invitation. Each result updates a different part of the state, and an
// unknown one changes nothing but is still returned.
QCoro::Task<AppState::AddByEmailResult> AppState::addByEmail(QString email) {
    const Json body{{"email", toStdString(email.trimmed())}, {"locale", toStdString(_locale)}};
    const Json answer = co_await _api.post(QStringLiteral("/api/contacts/add-by-email"), body);
    const JsonFields fields(answer, "add_by_email");
    AddByEmailResult result;
    result.result = fields.text("result", QString());
    if (result.result == QLatin1String("request"))
        _putOutgoing(ContactRequest::fromJson(fields.object("request")));
    else if (result.result == QLatin1String("accepted"))
        co_await sync();
    else if (result.result == QLatin1String("invitation"))
        co_await refreshMe();
    notifyListeners();
    result.emailSent = exactlyTrue(answer, "email_sent");
    // The invitation is optional: if it is missing or not an object, the field in the result stays
    // empty.
    if (const Json *invitation = member(answer, "invitation"); invitation && invitation->is_object())
        result.invitation = Invitation::fromJson(*invitation);
    co_return result;
}

QCoro::Task<QList<Invitation>> AppState::listInvitations() {
    const Json answer = co_await _api.get(QStringLiteral("/api/me/invitations"));
    QList<Invitation> invitations;
    for (const Json &element : answer.is_array() ? answer : Json::array())
        invitations.append(Invitation::fromJson(element));
    co_return invitations;
}

// Returns the renewed invitation and whether a mail went out; the state is not changed, so a list
// shown by the caller must be updated there.
QCoro::Task<AppState::InvitationResent> AppState::resendInvitation(qint64 invitationId) {
    const Json body{{"locale", toStdString(_locale)}};
    const Json answer = co_await _api.post(idPath("/api/me/invitations/", invitationId) + QStringLiteral("/resend"), body);
    const JsonFields fields(answer, "invitation_resend");
    co_return InvitationResent{Invitation::fromJson(fields.object("invitation")), exactlyTrue(answer, "email_sent")};
}

QCoro::Task<> AppState::revokeInvitation(qint64 invitationId) {
    co_await _api.delete_(idPath("/api/me/invitations/", invitationId));
    // Loads the account record again, as the invitation result of addByEmail does, so that it
    // reflects the change.
    co_await refreshMe();
}

// Changes nothing locally and tells no listeners; a list read earlier with listInvitations keeps
// the old value until it is read again.
QCoro::Task<> AppState::archiveInvitation(qint64 invitationId, bool archived) {
    const Json body{{"archived", archived}};
    co_await _api.put(idPath("/api/me/invitations/", invitationId) + QStringLiteral("/archive"), body);
}

// The code is checked by linkSegment first, so an unusable one throws invalid_link without a
// request.
QCoro::Task<Json> AppState::checkInvitation(QString code) {
    co_return co_await _api.get(QStringLiteral("/api/invitations/") + linkSegment(code));
}

// With create the service is asked to make a link by POST, otherwise the existing one is only
// read. No value means that the answer held no address as text.
QCoro::Task<std::optional<QString>> AppState::contactLink(bool create) {
    const QString path = QStringLiteral("/api/me/contact-link");
    Json answer;
    if (create)
        answer = co_await _api.post(path);
    else
        answer = co_await _api.get(path);
    const Json *url = member(answer, "url");
    co_return url && url->is_string() ? std::optional(toQString(url->get<std::string>())) : std::nullopt;
}

// Only reads who is behind the link; useContactLink is the step that sends the request.
QCoro::Task<AppState::ContactLinkInfo> AppState::readContactLink(QString token) {
    const Json answer = co_await _api.get(QStringLiteral("/api/contact-links/") + linkSegment(token));
    const JsonFields fields(answer, "contact_link");
    co_return ContactLinkInfo{exactlyTrue(answer, "contact"), fields.text("display_name", QString()),
                              exactlyTrue(answer, "self"), fields.optionalLenientInt("user_id")};
}

QCoro::Task<> AppState::useContactLink(QString token) {
    const QString path = QStringLiteral("/api/contact-links/") + linkSegment(token);
    // The answer has the same form as that of requestContact and takes the same way into the
    // state.
    co_await _contactRequested(co_await _api.post(path));
}

// Looks in the user's own record, then in the contacts, then among the members of the
// conversations, and takes the first match. Zero stands for an unknown user.
qint64 AppState::avatarVersionOf(qint64 userId) const {
    if (_account.me && _account.me->id == userId)
        return _account.me->avatarVersion;
    if (const auto contact = _account.contacts.find(userId); contact != _account.contacts.end())
        return contact->second.avatarVersion;
    for (const auto &[id, conversation] : _account.conversations)
        if (const std::optional<Member> found = conversation.member(userId))
            return found->avatarVersion;
    return 0;
}

// Three levels: _avatars under the memo key, then the local store under the image key, then the
// service. The version is part of both keys, so a new picture gets new keys and an old copy is not
// returned for it.
QCoro::Task<QByteArray> AppState::_cachedPicture(QString memoKey, QString imageKey, QString path, qint64 version) {
    // Noted before any waiting, to be compared once the picture has arrived.
    const std::optional<qint64> owner = _account.me ? std::optional(_account.me->id) : std::nullopt;
    auto load = [this, imageKey, path, version, owner]() -> QCoro::Task<QByteArray> {
        // Held for the whole load, so the store read at the start is the one written to, even if
        // the state lets it go.
        const std::shared_ptr<LocalDb> db = _db;
        if (db)
            if (std::optional<QByteArray> cached = co_await db->readImage(imageKey))
                co_return *cached;
        const ApiClient::Query query{{QStringLiteral("v"), QString::number(version)}};
        const QByteArray bytes = co_await _api.getBytes(path, query);
        // An account that signed out meanwhile had its store wiped: nothing of it lands there again.
        if (db && _sameAccount(owner) && !bytes.isEmpty())
            co_await db->writeImage(imageKey, bytes);
        co_return bytes;
    };
    co_return co_await _avatars.get(memoKey, load);
}

QCoro::Task<QByteArray> AppState::avatarBytes(qint64 userId, qint64 version) {
    const QString id = QString::number(userId);
    const QString v = QString::number(version);
    // For user 7 with version 3 the memo key is "7:3" and the stored name "u7-3".
    co_return co_await _cachedPicture(id + QLatin1Char(':') + v, QLatin1Char('u') + id + QLatin1Char('-') + v,
                                      QStringLiteral("/api/users/") + id + QStringLiteral("/avatar"), version);
}

QCoro::Task<QByteArray> AppState::groupAvatarBytes(qint64 conversationId, qint64 version) {
    const QString id = QString::number(conversationId);
    const QString v = QString::number(version);
    // The "g" keeps groups apart from users with the same number: group 7 with version 3 uses
    // "g7:3" and "g7-3", where user 7 has "7:3" and "u7-3".
    co_return co_await _cachedPicture(QLatin1Char('g') + id + QLatin1Char(':') + v,
                                      QLatin1Char('g') + id + QLatin1Char('-') + v,
                                      QStringLiteral("/api/conversations/") + id + QStringLiteral("/avatar"), version);
}
