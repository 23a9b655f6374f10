// Signing in and up: password with its e-mailed code and second factor, the
// recovery key when the second-factor device is lost, passkeys, sign-up by
// e-mail and by invitation, the service's sign-up options, terms and legal
// texts, and forgotten passwords.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/json_read.h"
#include "crypto/e2ee_service.h"
#include "crypto/hpke.h"
#include "crypto/key_pairs.h"
#include "crypto/recovery_key.h"
#include "crypto/signed_inputs.h"
#include "platform/passkeys.h"
#include "state/app_state_logging.h"
#include "state/client_names.h"

namespace {

// Used for e-mails, names and typed codes. Passwords go through toStdString instead, so spaces at
// their ends are kept.
std::string trimmed(const QString &text) { return toStdString(text.trimmed()); }

// One error code with two statuses: 400 when the typed key cannot be parsed, before any request is
// sent, and 401 when it parses but does not open the service's challenge.
ApiException invalidRecoveryKey(int status) { return ApiException(status, QStringLiteral("invalid_recovery_key"), {}); }

// The body of a new account, by e-mail or by invitation.
Json accountBody(Json body, const QString &username, const QString &displayName, const QString &password,
                 const QString &phone, qint64 termsVersion, const QString &locale) {
    body["username"] = trimmed(username);
    body["display_name"] = trimmed(displayName);
    // A plain flag here, whereas login sends the typed code itself under the same name.
    body["email_code"] = true;
    // A phone that is empty or only spaces is left out of the body rather than sent as an empty
    // text.
    if (!phone.trimmed().isEmpty())
        body["handsfree_phone"] = trimmed(phone);
    // signupOpen stores 0 when the service names no terms version, and the field is then left out.
    if (termsVersion > 0)
        body["terms_version"] = termsVersion;
    body["password"] = toStdString(password);
    body["locale"] = toStdString(locale);
    body.update(AppState::deviceFields());
    return body;
}

}  // namespace

Json AppState::deviceFields() {
    return Json{{"device_name", toStdString(platformName(localPlatform()))}, {"platform", toStdString(localPlatform())}};
}

// The request comes first: if it throws, _afterAuth is not reached and the local data it would
// wipe stays in place. The texts are taken by value because the coroutine keeps using them after
// its caller's expression has ended.
QCoro::Task<> AppState::login(QString email, QString password, QString emailCode, std::optional<QString> totpCode) {
    Json body{{"email", trimmed(email)}, {"password", toStdString(password)}};
    // An absent code and an empty one are treated alike: the field is not sent. The e-mailed code
    // below is sent even when empty.
    if (totpCode && !totpCode->isEmpty())
        body["totp_code"] = toStdString(*totpCode);
    body["email_code"] = trimmed(emailCode);
    body.update(deviceFields());
    const Json answer = co_await _api.post(QStringLiteral("/api/auth/login"), body);
    co_await _afterAuth(answer);
}

// Parses the typed key locally, so a mistyped one fails with 400 before the e-mail and password
// leave the device.
QByteArray AppState::_recoverySecret(const QString &recoveryKey) {
    const std::optional<QByteArray> secret = parseRecoveryKey(recoveryKey);
    if (!secret)
        throw invalidRecoveryKey(400);
    return *secret;
}

// Shows that the user holds the recovery key without sending it: a key pair derived from the
// secret opens the nonce sealed by the service, and the opened nonce goes back with its challenge
// id.
Json AppState::_recoveryProof(const QByteArray &recoverySecret, const Json &challenge) {
    QString challengeId;
    QByteArray nonce;
    // A missing field, bad base64 and a nonce that will not open all end as the same 401, so
    // callers have one case to handle.
    try {
        const JsonFields fields(challenge, "totp_recovery");
        const qint64 userId = fields.strictInt("user_id");
        challengeId = fields.text("challenge_id");
        const AgreementKey key = deriveKeyPair(recoverySecret);
        // The user id and challenge id are part of the info given to the opening, so a nonce
        // sealed for another user or another challenge does not open.
        nonce = hpkeOpen(key, totpRecoveryInfo(userId, challengeId), fields.base64("sealed"));
    } catch (const std::exception &) {
        throw invalidRecoveryKey(401);
    }
    return Json{{"challenge_id", toStdString(challengeId)}, {"nonce", nonce.toBase64().toStdString()}};
}

// The key serves twice: first it answers the challenge in place of the second factor, then it
// recovers the encryption keys. Recovery has to follow _afterAuth, which wipes the local data and
// restores the key service for the new account.
QCoro::Task<> AppState::loginWithRecoveryKey(QString email, QString password, QString recoveryKey) {
    const QByteArray secret = _recoverySecret(recoveryKey);
    const Json credentials{{"email", trimmed(email)}, {"password", toStdString(password)}};
    const Json start = co_await _api.post(QStringLiteral("/api/auth/totp-recovery/start"), credentials);
    Json body = _recoveryProof(secret, start);
    body.update(deviceFields());
    const Json answer = co_await _api.post(QStringLiteral("/api/auth/totp-recovery/finish"), body);
    co_await _afterAuth(answer);
    // The user is already signed in at this point, so a failed key recovery is only logged and
    // does not turn the sign-in into an error.
    try {
        co_await recoverE2EE(recoveryKey);
    } catch (const std::exception &error) {
        qCDebug(lcState) << "chiffrement de bout en bout après récupération : " << error.what();
    }
}

// Signs in with the passkey, then tries to unlock the encryption keys with the secret it gave. A
// throw up to _afterAuth means the sign-in failed; after that, trouble with the keys only changes
// the result to needsApproval.
QCoro::Task<PasskeySignIn> AppState::loginWithPasskey() {
    const Json start = co_await _api.post(QStringLiteral("/api/auth/passkey/start"));
    const JsonFields fields(start, "passkey_start");
    const QString rpId = fields.text("rp_id");
    const QByteArray challenge = fields.base64("challenge");
    const PasskeyAnswer assertion = co_await Passkeys::get(rpId, challenge);
    Json body{{"challenge_id", start.value("challenge_id", Json(""))}, {"answer", assertion.toJson()}};
    body.update(deviceFields());
    const Json answer = co_await _api.post(QStringLiteral("/api/auth/passkey/finish"), body);
    co_await _afterAuth(answer);

    const Json *backup = member(answer, "passkey_backup");
    // Unlocking needs both the secret from the passkey and the backup from the service. With
    // either one absent the session stands, but its keys must come another way.
    if (!assertion.prfSecret || !backup || !backup->is_string())
        co_return PasskeySignIn::needsApproval;
    try {
        // The session start's encryption refresh ends before the keys are unlocked.
        co_await refreshE2EE();
        const JsonFields unlock(answer, "passkey_unlock");
        const bool unlocked = co_await e2ee().unlockWithPasskey(assertion.credentialId, *assertion.prfSecret,
                                                                unlock.base64("passkey_backup"),
                                                                unlock.optionalBase64("passkey_identity_tag"),
                                                                localPlatform());
        // Messages that were waiting for keys can be tried again now.
        if (unlocked)
            _reopenPending();
        notifyListeners();
        co_return unlocked ? PasskeySignIn::unlocked : PasskeySignIn::needsApproval;
    } catch (const std::exception &error) {
        qCDebug(lcState) << "chiffrement de bout en bout par la clé d'accès : " << error.what();
    }
    co_return PasskeySignIn::needsApproval;
}

// Besides its result, this refreshes the stored sign-up options, and _startSession runs it for
// that alone. If the request fails the answer is false and the stored options keep their earlier
// values.
QCoro::Task<bool> AppState::signupOpen() {
    try {
        const Json options = co_await _api.get(QStringLiteral("/api/auth/signup"));
        const Json *passkeys = member(options, "passkeys");
        const bool offered = passkeys && *passkeys == Json(true);
        if (offered != _passkeysOffered) {
            _passkeysOffered = offered;
            notifyListeners();
        }
        const Json *invites = member(options, "invites");
        // The default is reversed here: invitations count as offered unless the service says false
        // outright, while the other switches need an explicit true.
        _signupInvites = !(invites && *invites == Json(false));
        const Json *terms = member(options, "terms");
        _signupTerms = terms && terms->is_number() ? terms->get<qint64>() : 0;
        const Json *relay = member(options, "call_relay");
        _callRelayForced = relay && *relay == Json(true);
        const Json *open = member(options, "open");
        co_return open && *open == Json(true);
    } catch (const std::exception &error) {
        qCDebug(lcState) << "options d'inscription : " << error.what();
    }
    co_return false;
}

QCoro::Task<Json> AppState::signupStart(QString email) {
    const Json body{{"email", trimmed(email)}, {"locale", toStdString(_locale)}};
    co_return co_await _api.post(QStringLiteral("/api/auth/signup/start"), body);
}

// A normal return means the code was accepted or the service has no such route. signupFinish sends
// the code again in both cases.
QCoro::Task<> AppState::signupVerify(QString email, QString code) {
    try {
        const Json body{{"email", trimmed(email)}, {"code", trimmed(code)}};
        co_await _api.post(QStringLiteral("/api/auth/signup/verify"), body);
    } catch (const ApiException &error) {
        // Only a service without a verify step (its route unknown) lets the
        // code be checked at the finish; any other 404 is a real refusal.
        if (error.status != 404 || error.error != QLatin1String("not_found"))
            throw;
    }
}

// Does not call _afterAuth itself: the answer and the password go to _startOnboarding, whose last
// argument is false here and true for an account made by invitation.
QCoro::Task<> AppState::signupFinish(QString email, QString code, QString username, QString displayName,
                                     QString password, QString phone) {
    const Json body = accountBody(Json{{"email", trimmed(email)}, {"code", trimmed(code)}}, username, displayName,
                                  password, phone, _signupTerms, _locale);
    const Json answer = co_await _api.post(QStringLiteral("/api/auth/signup/finish"), body);
    co_await _startOnboarding(answer, password, false);
}

// The underscore is there because register is a reserved word in C++.
QCoro::Task<> AppState::register_(QString inviteCode, QString username, QString displayName, QString password,
                                  QString phone) {
    const Json body = accountBody(Json{{"invite_code", toStdString(inviteCode)}}, username, displayName, password,
                                  phone, _signupTerms, _locale);
    const Json answer = co_await _api.post(QStringLiteral("/api/auth/register"), body);
    co_await _startOnboarding(answer, password, true);
}

// With version 2 accepted and 3 required this is true; with 3 and 3 it is false. A session started
// from the cache asks for nothing until that offline mark is lifted.
bool AppState::needsTerms() const {
    return _account.me && !_startedOffline && _account.me->termsVersion() < _account.me->termsRequired();
}

// The answer is a whole account and replaces the one held, so needsTerms judges by the versions it
// carries.
QCoro::Task<> AppState::acceptTerms() {
    const qint64 version = _account.me ? _account.me->termsRequired() : 0;
    const Json body{{"version", version}};
    const Json answer = co_await _api.post(QStringLiteral("/api/me/terms"), body);
    _replaceMe(answer);
}

QCoro::Task<Json> AppState::legalText(QString name) {
    const ApiClient::Query query{{QStringLiteral("lang"), _locale}};
    // Encoding keeps the name within one path segment: "a/b" becomes "a%2Fb".
    co_return co_await _api.get(QStringLiteral("/api/legal/") + QString::fromLatin1(QUrl::toPercentEncoding(name)),
                                query);
}

QCoro::Task<Json> AppState::forgotPassword(QString email) {
    const Json body{{"email", trimmed(email)}};
    co_return co_await _api.post(QStringLiteral("/api/auth/password/forgot"), body);
}

QCoro::Task<Json> AppState::resetPassword(QString token, QString password, bool removePasskeys) {
    Json body{{"token", toStdString(token)}, {"password", toStdString(password)}};
    // Sent only when asked for; otherwise the field is absent rather than false.
    if (removePasskeys)
        body["remove_passkeys"] = true;
    co_return co_await _api.post(QStringLiteral("/api/auth/password/reset"), body);
}

// Raising the count tells refreshMe and _startFromToken, which compare it before and after their
// own request, that their answer is older and must not overwrite this one. The account is parsed
// first, so a malformed answer changes neither the account nor the count.
void AppState::_replaceMe(const Json &answer) {
    _account.me = Me::fromJson(answer);
    ++_meReplaced;
    detach(_applyCacheMax(), "cache limit: ");
    notifyListeners();
}
