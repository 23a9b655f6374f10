// The sign-in and sign-up endpoints under /api/auth/: password sign-in with
// its e-mailed code and second factor, the recovery-key challenge when the
// second-factor device is lost, sign-up by e-mail and by invitation,
// forgotten passwords and sign-out. Every answer that signs in carries a new
// random token and the account.
#include "account_store.h"
#include "conversation_routes.h"
#include "e2ee_device_routes.h"
#include "loopback_service.h"

#include "api/json_read.h"
#include "crypto/hpke.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"

namespace {

using Open = LoopbackService::Access;

// The handlers test the result for emptiness or compare it, and never ask whether the key was
// present in the body.
QString text(const Json &body, const char *key) { return textField(body, key); }

QString lower(const QString &email) { return email.trimmed().toLower(); }

// The account that the e-mail and password name; wrong guesses count
// toward the address's limit.
qint64 checkedCredentials(AccountStore &accounts, const Json &body) {
    const QString email = lower(text(body, "email"));
    // The "login:" prefix keeps these failures apart from the "signup:" ones of the same address.
    // login() builds the same key, so wrong passwords, mailed codes and second-factor codes add up
    // in one count.
    const QString key = QStringLiteral("login:") + email;
    // The result is not used, so a lock stops the request by throwing. It comes before the
    // password test, so that a locked address is refused even with the right password.
    accounts.checkNotLocked(key);
    const std::optional<qint64> id = accounts.userByEmail(email);
    // An unknown address and a wrong password share one branch, so they count alike and get the
    // same answer. The test of id must stay first, as the second half dereferences it.
    if (!id || !accounts.passwordMatches(*id, text(body, "password"))) {
        accounts.countFailure(key);
        throw ServiceRefusal(401, "invalid_credentials");
    }
    return *id;
}

// What a sign-up body chose beside the credentials: the phone number and the
// interface language the account keeps (the service's default when none came).
void keepSignupChoices(Json &user, const Json &body) {
    user["handsfree_phone"] = text(body, "handsfree_phone").toStdString();
    if (const QString locale = text(body, "locale").trimmed(); !locale.isEmpty())
        user["locale"] = locale.toStdString();
}

// Passes up to three stages in a fixed order: password, mailed code, second factor. Nothing is
// remembered between requests about a stage already passed, so a client told that a code is
// missing sends the whole body again with that field added.
ServiceResponse login(LoopbackService &service, const ServiceRequest &request) {
    AccountStore &accounts = service.accounts();
    const Json body = objectBody(request);
    const qint64 id = checkedCredentials(accounts, body);
    const QString email = lower(text(body, "email"));
    const QString key = QStringLiteral("login:") + email;
    // An account record without this field skips the mailed code.
    if (service.user(id).value("login_email_code", false)) {
        const QString code = text(body, "email_code").trimmed();
        // A missing code is a request for one and not a wrong guess: it sends the mail and leaves
        // the failure count alone. Each further request without a code mails again.
        if (code.isEmpty()) {
            accounts.mail(email, QStringLiteral("login"));
            throw ServiceRefusal(403, "email_code_required");
        }
        // If no code was ever mailed, lastCode has no value, which compares unequal to any text,
        // so the request ends as a wrong code.
        if (code != accounts.lastCode(email, QStringLiteral("login"))) {
            accounts.countFailure(key);
            throw ServiceRefusal(401, "invalid_email_code");
        }
    }
    // The stored secret decides whether a second factor is asked for, not the "totp_enabled" field
    // of the account record.
    if (const auto secret = accounts.totpSecrets.find(id); secret != accounts.totpSecrets.end()) {
        const QString code = text(body, "totp_code");
        // As with the mailed code, leaving it out only prompts for it; just a code that was given
        // and does not match counts as a failure.
        if (code.isEmpty())
            throw ServiceRefusal(401, "totp_required");
        if (!AccountStore::totpMatches(secret->second, code)) {
            accounts.countFailure(key);
            throw ServiceRefusal(401, "invalid_totp");
        }
        service.user(id)["totp_last_used_at"] = jsonDate(QDateTime::currentDateTimeUtc());
    }
    // The count is cleared only after the last stage. Clearing it after the password alone would
    // let each retry wipe out the wrong codes counted before it.
    accounts.clearFailures(key);
    return ServiceResponse::json(200, accounts.signIn(id, body));
}

}  // namespace

// The challenge of a second-factor recovery: a random nonce sealed to the
// account's recovery key; answering it proves that the caller holds the key.
Json recoveryChallenge(LoopbackService &service, qint64 userId) {
    AccountStore &accounts = service.accounts();
    // Both refusals come before anything is stored, so a refused request leaves no challenge
    // behind.
    if (!accounts.totpSecrets.contains(userId))
        throw ServiceRefusal(400, "totp_not_enabled");
    const auto &recovery = service.e2eeAccounts().account(userId).recovery;
    if (!recovery)
        throw ServiceRefusal(400, "no_recovery_key");
    const QString challengeId = AccountStore::randomToken(24);
    const QByteArray nonce = secureRandomBytes(32);
    // The service keeps the plain nonce and hands out only the sealed one. Storing the user id
    // beside it lets answeredChallenge take the account from here instead of from the answer.
    accounts.recoveryChallenges[challengeId] = AccountStore::Challenge{userId, nonce};
    // HPKE opens a sealed text only with the info it was sealed with. That info is built from the
    // user id and the challenge id, so the reply carries both for the client to rebuild it.
    const QByteArray sealed = hpkeSeal(recovery->publicKey, totpRecoveryInfo(userId, challengeId), nonce);
    return Json{{"user_id", userId},
                {"challenge_id", challengeId.toStdString()},
                {"sealed", sealed.toBase64().toStdString()}};
}

// The user whose challenge the body answers; the challenge is used up either way.
qint64 answeredChallenge(LoopbackService &service, const Json &body, std::optional<qint64> expectedUser) {
    AccountStore &accounts = service.accounts();
    const auto found = accounts.recoveryChallenges.find(text(body, "challenge_id"));
    if (found == accounts.recoveryChallenges.end())
        throw ServiceRefusal(401, "invalid_recovery_key");
    // A copy, because the erase below destroys the stored challenge while its nonce and user id
    // are still needed.
    const AccountStore::Challenge challenge = found->second;
    // Erasing before the comparison allows one guess per challenge. After a wrong answer the
    // client has to start again and gets a new nonce.
    accounts.recoveryChallenges.erase(found);
    // Decoding reports no error for malformed text; whatever bytes come out are judged by the
    // comparison below.
    const QByteArray nonce = QByteArray::fromBase64(text(body, "nonce").toLatin1());
    // An empty expectedUser accepts the user named in the challenge, whoever that is; a given one
    // must also match. An unknown challenge, a wrong nonce and another user's challenge all get
    // the same answer.
    if (nonce != challenge.nonce || (expectedUser && *expectedUser != challenge.userId))
        throw ServiceRefusal(401, "invalid_recovery_key");
    return challenge.userId;
}

// The handlers keep references to the service and its account store, so both must outlive the
// routes. Handlers that throw ServiceRefusal are wrapped in refusing; the two that throw none are
// registered bare.
void addAuthRoutes(LoopbackService &service) {
    AccountStore &accounts = service.accounts();

    service.route("POST", QStringLiteral("/api/auth/login"),
                  refusing([&service](const ServiceRequest &request) { return login(service, request); }), Open::open);

    // The one route here registered without Open::open, so it gets the default access of route().
    service.route("POST", QStringLiteral("/api/auth/logout"), [&service](const ServiceRequest &request) {
        const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
        // Skips the seven characters of "Bearer ", so "Bearer abc" gives "abc". A missing or
        // shorter header gives an empty token.
        service.revokeToken(QString::fromUtf8(authorization.mid(7)));
        return ServiceResponse::json(200, Json{{"ok", true}});
    });

    service.route("GET", QStringLiteral("/api/auth/signup"), [&accounts](const ServiceRequest &) {
        return ServiceResponse::json(200, Json{{"open", accounts.signupOpen},
                                               {"invites", true},
                                               {"terms", accounts.termsVersion},
                                               {"passkeys", true},
                                               {"call_relay", false}});
    }, Open::open);

    service.route("POST", QStringLiteral("/api/auth/signup/start"), refusing([&accounts](const ServiceRequest &request) {
                      // Registration by invitation does not look at this switch, so invitations
                      // keep working while open sign-up is closed.
                      if (!accounts.signupOpen)
                          throw ServiceRefusal(403, "signup_closed");
                      const QString email = lower(text(objectBody(request), "email"));
                      // The only test of the address's form; it also turns away an empty one.
                      if (!email.contains(QLatin1Char('@')))
                          throw ServiceRefusal(400, "invalid_email");
                      // checkSignupCode counts wrong codes under the same key, so a locked address
                      // cannot ask for a fresh code and go on guessing.
                      accounts.checkNotLocked(QStringLiteral("signup:") + email);
                      // An address already in use gets no code, and the caller cannot tell.
                      if (!accounts.userByEmail(email))
                          accounts.mail(email, QStringLiteral("signup"));
                      return ServiceResponse::json(200, Json{{"sent", true}});
                  }), Open::open);

    // Returns the normalized address for the finish step. The two handlers below capture this
    // lambda by value, since the local variable is gone once addAuthRoutes returns.
    auto checkSignupCode = [&accounts](const Json &body) {
        const QString email = lower(text(body, "email"));
        const QString key = QStringLiteral("signup:") + email;
        accounts.checkNotLocked(key);
        const std::optional<QString> sent = accounts.lastCode(email, QStringLiteral("signup"));
        // No code waiting gives 404 and is not counted; a wrong code gives 400 and is. Both carry
        // the same error name, so only the status tells them apart.
        if (!sent)
            throw ServiceRefusal(404, "invalid_code");
        if (text(body, "code").trimmed() != *sent) {
            accounts.countFailure(key);
            throw ServiceRefusal(400, "invalid_code");
        }
        return email;
    };

    service.route("POST", QStringLiteral("/api/auth/signup/verify"), refusing([checkSignupCode](const ServiceRequest &request) {
                      // Checking does not use up the code, because the finish step must present
                      // the same one again.
                      checkSignupCode(objectBody(request));
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }), Open::open);

    service.route("POST", QStringLiteral("/api/auth/signup/finish"),
                  refusing([&service, &accounts, checkSignupCode](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      const QString email = checkSignupCode(body);
                      // A missing version reads as 0. With version 3 in force, 0 to 2 are refused
                      // and 3 passes.
                      const qint64 terms = body.value("terms_version", qint64(0));
                      if (terms < accounts.termsVersion)
                          throw ServiceRefusal(400, "terms_changed");
                      const qint64 id = accounts.createAccount(email, text(body, "username"), text(body, "display_name"),
                                                               text(body, "password"), terms);
                      // The code is used up only after the account exists. Should createAccount
                      // throw, the same code still works for a corrected request.
                      accounts.useCode(email, QStringLiteral("signup"));
                      keepSignupChoices(service.user(id), body);
                      return ServiceResponse::json(200, accounts.signIn(id, body));
                  }), Open::open);

    service.route("POST", QStringLiteral("/api/auth/register"), refusing([&service, &accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // The invitation takes the place of a mailed code, so there is no verify
                      // step and no failure count here.
                      const auto invite = accounts.invites.find(text(body, "invite_code"));
                      if (invite == accounts.invites.end())
                          throw ServiceRefusal(404, "invalid_code");
                      const qint64 terms = body.value("terms_version", qint64(0));
                      if (terms < accounts.termsVersion)
                          throw ServiceRefusal(400, "terms_changed");
                      // The address comes from the invitation, not from the body, so the invited
                      // person cannot register another one.
                      const qint64 id = accounts.createAccount(invite->second.email, text(body, "username"),
                                                               text(body, "display_name"), text(body, "password"), terms);
                      // Makes the invitation good for one account. It must come after
                      // createAccount, which reads the address out of it and may still throw.
                      accounts.invites.erase(invite);
                      keepSignupChoices(service.user(id), body);
                      return ServiceResponse::json(200, accounts.signIn(id, body));
                  }), Open::open);

    service.route("POST", QStringLiteral("/api/auth/totp-recovery/start"),
                  refusing([&service, &accounts](const ServiceRequest &request) {
                      // The password is still required when the second factor is lost, and wrong
                      // ones count toward the same limit as at sign-in.
                      const qint64 id = checkedCredentials(accounts, objectBody(request));
                      return ServiceResponse::json(200, recoveryChallenge(service, id));
                  }), Open::open);

    service.route("POST", QStringLiteral("/api/auth/totp-recovery/finish"),
                  refusing([&service, &accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // The caller is not signed in, so there is no user to compare with; the
                      // account is the one stored in the challenge.
                      const qint64 id = answeredChallenge(service, body, std::nullopt);
                      // The lost device's second factor goes; the user may set up a new one.
                      accounts.totpSecrets.erase(id);
                      // Erasing the secret is what stops login() from asking for a code; this
                      // keeps the account record in step with it.
                      service.user(id)["totp_enabled"] = false;
                      return ServiceResponse::json(200, accounts.signIn(id, body));
                  }), Open::open);

    service.route("POST", QStringLiteral("/api/auth/password/forgot"), refusing([&accounts](const ServiceRequest &request) {
                      const QString email = lower(text(objectBody(request), "email"));
                      // The answer is the same whether or not the address has an account.
                      if (const auto id = accounts.userByEmail(email)) {
                          const QString token = AccountStore::randomToken();
                          // The token alone leads back to the account, so the reset request needs
                          // no e-mail address.
                          accounts.resetTokens[token] = *id;
                          accounts.mail(email, QStringLiteral("password_reset"), token);
                      }
                      return ServiceResponse::json(200, Json{{"sent", true}});
                  }), Open::open);

    service.route("POST", QStringLiteral("/api/auth/password/reset"), refusing([&accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      const auto found = accounts.resetTokens.find(text(body, "token"));
                      if (found == accounts.resetTokens.end())
                          throw ServiceRefusal(400, "invalid_reset_code");
                      const QString password = text(body, "password");
                      // Tested before the token is erased, so a password that is too short does
                      // not cost the user the token. Seven characters are refused, eight pass.
                      if (password.size() < 8)
                          throw ServiceRefusal(400, "too_simple_password");
                      // Read before the erase, which invalidates the iterator. The erase then
                      // makes the token good for one reset.
                      const qint64 id = found->second;
                      accounts.resetTokens.erase(found);
                      accounts.setPassword(id, password);
                      // Whoever knew the old password is signed out everywhere.
                      accounts.endSessions(id, std::nullopt);
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }), Open::open);
}
