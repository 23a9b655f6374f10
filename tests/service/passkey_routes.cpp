// The signed-in account's passkeys under /api/me/passkeys: the list, a
// registration in two halves (start after the password and second factor,
// finish naming the started challenge), renaming and removal. Every change
// answers the account's whole list. The service keeps what it is told of a
// new passkey; it has no authenticator of its own to check an attestation.
#include "account_store.h"
#include "conversation_routes.h"
#include "loopback_service.h"

#include "api/json_read.h"
#include "crypto/secure_random.h"

#include <algorithm>

namespace {

// The last use is null until the passkey has been used once, so clients must expect either a date
// or null there.
Json passkeyJson(const AccountStore::Passkey &passkey) {
    return Json{{"id", passkey.id},
                {"name", passkey.name.toStdString()},
                {"platform", passkey.platform.toStdString()},
                {"synced", passkey.synced},
                {"unlocks", passkey.unlocks},
                {"created_at", jsonDate(passkey.createdAt)},
                {"last_used_at", passkey.lastUsedAt ? Json(jsonDate(*passkey.lastUsedAt)) : Json(nullptr)}};
}

ServiceResponse listOf(AccountStore &accounts, qint64 userId) {
    // Begun as an array, since a default Json would be sent as null for an account without
    // passkeys. The lookup below adds an empty entry for such an account rather than failing.
    Json list = Json::array();
    for (const AccountStore::Passkey &passkey : accounts.passkeys[userId])
        list.push_back(passkeyJson(passkey));
    return ServiceResponse::json(200, list);
}

// The caller's passkey of the path's id; another account's is as unknown as one that never was.
std::vector<AccountStore::Passkey>::iterator ownPasskey(AccountStore &accounts, const ServiceRequest &request) {
    // toLongLong gives 0 for text that is no number, so the flag is needed to tell "abc" from a
    // real 0. Both a malformed and an unknown id end as 404.
    bool valid = false;
    const qint64 id = request.params.at(QStringLiteral("id")).toLongLong(&valid);
    // A reference and not a copy: the iterator returned points into the stored list, so writing
    // through it changes the account. It holds only until that list grows or shrinks. The request
    // must carry a user id.
    std::vector<AccountStore::Passkey> &list = accounts.passkeys[*request.userId];
    const auto found = std::find_if(list.begin(), list.end(), [id](const auto &passkey) { return passkey.id == id; });
    if (!valid || found == list.end())
        throw ServiceRefusal(404, "not_found");
    return found;
}

} // namespace

// The handlers keep a reference to the service's account store, so they stay valid after this
// function returns, but only as long as the store lives.
void addPasskeyRoutes(LoopbackService &service) {
    AccountStore &accounts = service.accounts();

    // Not wrapped in refusing like the others, because listing reads no body and throws no
    // refusal.
    service.route("GET", QStringLiteral("/api/me/passkeys"),
                  [&accounts](const ServiceRequest &request) { return listOf(accounts, *request.userId); });

    service.route("POST", QStringLiteral("/api/me/passkeys/start"), refusing([&service, &accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // Both checks precede the storing of a challenge, so a check that throws
                      // leaves no started registration behind.
                      checkPassword(accounts, *request.userId, body);
                      checkTotp(accounts, *request.userId, body, "totp_code");
                      const QString challengeId = AccountStore::randomToken(24);
                      // The id is tied to the account that started it. Each start adds its own
                      // entry, so one account can have several registrations open at a time.
                      accounts.passkeyChallenges[challengeId] = *request.userId;
                      const Json &me = service.user(*request.userId);
                      Json exclude = Json::array();
                      // The random challenge is sent but not kept; finish recognises the
                      // registration by challenge_id alone. The user handle encodes the decimal
                      // digits of the id, not its bytes: user 12 becomes "12" and then "MTI=".
                      return ServiceResponse::json(
                          200, Json{{"challenge_id", challengeId.toStdString()},
                                    {"challenge", secureRandomBytes(32).toBase64().toStdString()},
                                    {"rp_id", "127.0.0.1"},
                                    {"user_handle", QByteArray::number(*request.userId).toBase64().toStdString()},
                                    {"user_name", me.value("email", std::string())},
                                    {"user_display_name", me.value("display_name", std::string())},
                                    {"algorithms", Json::array({-7, -257})},
                                    {"exclude", exclude}});
                  }));

    service.route("POST", QStringLiteral("/api/me/passkeys/finish"), refusing([&accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // A challenge serves once, and only the account that started it.
                      const auto started = accounts.passkeyChallenges.find(textField(body, "challenge_id"));
                      // An unknown challenge and one of another account get the same answer. The
                      // refusal comes before the erase, so a wrong account cannot use up someone
                      // else's challenge.
                      if (started == accounts.passkeyChallenges.end() || started->second != *request.userId)
                          throw ServiceRefusal(400, "invalid_challenge");
                      // Erased before the remaining fields are checked: a finish without
                      // client_data or attestation is refused and still spends the challenge, so
                      // the client has to start again.
                      accounts.passkeyChallenges.erase(started);
                      if (textField(body, "client_data").isEmpty() || textField(body, "attestation").isEmpty())
                          throw ServiceRefusal(400, "bad_request");
                      // Only the presence of wrap_pub counts here; the value itself is not passed
                      // on to the store.
                      const bool unlocks = !textField(body, "wrap_pub").isEmpty();
                      accounts.addPasskey(*request.userId, textField(body, "name").trimmed(), textField(body, "platform"),
                                          unlocks);
                      return listOf(accounts, *request.userId);
                  }));

    service.route("PATCH", QStringLiteral("/api/me/passkeys/{id}"), refusing([&accounts](const ServiceRequest &request) {
                      // Looked up before the body is read, so an unknown id answers 404 even when
                      // the name is missing as well.
                      const auto passkey = ownPasskey(accounts, request);
                      // Trimmed before the check, so a name of spaces alone is refused and the old
                      // one stays.
                      const QString name = textField(objectBody(request), "name").trimmed();
                      if (name.isEmpty())
                          throw ServiceRefusal(400, "bad_request");
                      passkey->name = name;
                      return listOf(accounts, *request.userId);
                  }));

    service.route("DELETE", QStringLiteral("/api/me/passkeys/{id}"), refusing([&accounts](const ServiceRequest &request) {
                      const auto passkey = ownPasskey(accounts, request);
                      // The iterator must come from this same list. That holds because ownPasskey
                      // searched the caller's entry and nothing has changed it since.
                      accounts.passkeys[*request.userId].erase(passkey);
                      return listOf(accounts, *request.userId);
                  }));
}
