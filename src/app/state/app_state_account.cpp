// The signed-in account: password and e-mail changes, second factor,
// passkeys, sessions, profile, avatar, privacy, export, deletion and sign-out.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/json_read.h"
#include "api/realtime.h"
#include "crypto/e2ee_service.h"
#include "crypto/secure_random.h"
#include "platform/external_activity.h"
#include "platform/file_dialogs.h"
#include "platform/outgoing_file.h"
#include "platform/passkey_exception.h"
#include "platform/passkeys.h"
#include "state/app_state_logging.h"
#include "state/client_names.h"
#include "state/image_metadata.h"


namespace {

// These are the picture types _strippedPicture accepts. They are compared with what mimeFor makes
// of the file name, so the name decides and not the content.
const QStringList avatarTypes{QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/webp"),
                              QStringLiteral("image/gif")};

}  // namespace

// Passwords go out exactly as typed, because a leading or trailing space may be part of one. Codes
// and addresses in the e-mail change are trimmed instead.
QCoro::Task<Json> AppState::changePassword(QString currentPassword, QString newPassword) {
    const Json body{{"current_password", toStdString(currentPassword)}, {"new_password", toStdString(newPassword)}};
    co_return co_await _api.post(QStringLiteral("/api/me/password"), body);
}

// First step of the e-mail change. Nothing in the local account changes here; that waits for
// emailChangeVerify.
QCoro::Task<Json> AppState::emailChangeStart(QString password, QString newEmail, QString totpCode) {
    Json body{{"password", toStdString(password)}};
    // A code of blanks counts as no code: the key is then left out of the body, not sent as an
    // empty string.
    if (!totpCode.trimmed().isEmpty())
        body["totp_code"] = toStdString(totpCode.trimmed());
    body["new_email"] = toStdString(newEmail.trimmed());
    body["locale"] = toStdString(_locale);
    co_return co_await _api.post(QStringLiteral("/api/me/email/start"), body);
}

// The new address is sent again with the code, trimmed as in emailChangeStart so that both steps
// name the same text. The account is replaced from the answer, and only if the request did not
// throw.
QCoro::Task<> AppState::emailChangeVerify(QString newEmail, QString code) {
    const Json body{{"new_email", toStdString(newEmail.trimmed())}, {"code", toStdString(code.trimmed())}};
    const Json answer = co_await _api.post(QStringLiteral("/api/me/email/verify"), body);
    _replaceMe(answer);
}

QCoro::Task<Json> AppState::totpSetup() { co_return co_await _api.post(QStringLiteral("/api/me/totp/setup")); }

// The answer to the request is not used, so the account is reloaded through refreshMe to pick up
// the new second-factor state. A refused code throws first and skips the reload.
QCoro::Task<> AppState::totpEnable(QString code) {
    const Json body{{"code", toStdString(code)}};
    co_await _api.post(QStringLiteral("/api/me/totp/enable"), body);
    co_await refreshMe();
}

QCoro::Task<> AppState::totpDisable(QString password, QString code) {
    const Json body{{"password", toStdString(password)}, {"code", toStdString(code)}};
    co_await _api.post(QStringLiteral("/api/me/totp/disable"), body);
    co_await refreshMe();
}

// The recovery key stands in for the second-factor code. The secret is worked out before any
// request, so a key that _recoverySecret rejects by throwing starts nothing on the service. The
// proof needs both that secret and the start answer, which fixes the order of the steps.
QCoro::Task<> AppState::totpDisableWithRecoveryKey(QString password, QString recoveryKey) {
    const QByteArray secret = _recoverySecret(recoveryKey);
    const Json credentials{{"password", toStdString(password)}};
    const Json start = co_await _api.post(QStringLiteral("/api/me/totp/recovery/start"), credentials);
    const Json body = _recoveryProof(secret, start);
    co_await _api.post(QStringLiteral("/api/me/totp/recovery/finish"), body);
    co_await refreshMe();
}

// Registration runs in order: the service's start answer feeds the platform's create call, an
// optional second call fetches the PRF secret, and finish sends the result. An exception from
// start or create ends it before anything is registered through finish.
QCoro::Task<QList<PasskeyInfo>> AppState::addPasskey(QString password, QString name, std::optional<QString> totpCode) {
    Json startBody{{"password", toStdString(password)}};
    if (totpCode && !totpCode->trimmed().isEmpty())
        startBody["totp_code"] = toStdString(totpCode->trimmed());
    const Json start = co_await _api.post(QStringLiteral("/api/me/passkeys/start"), startBody);
    const PasskeyCreated created = co_await Passkeys::create(start);
    std::optional<QByteArray> secret = created.prfSecret;
    const bool keysReady = e2ee().status() == E2EEStatus::ready;
    // Creation can report PRF as enabled without returning a secret, and a get call on the new
    // credential may then supply it. It is made only when the encryption keys are ready, since the
    // secret serves solely to wrap them below.
    if (!secret && created.prfEnabled && keysReady) {
        // A PasskeyException here costs only the secret: registration goes on and the passkey is
        // saved without wrapped keys.
        try {
            const QString rpId = toQString(start.value("rp_id", std::string()));
            // A locally made challenge is enough, because this assertion is never sent to the
            // service; only its PRF secret is read.
            const QByteArray challenge = secureRandomBytes(32);
            secret = (co_await Passkeys::get(rpId, challenge, created.credentialId)).prfSecret;
        } catch (const PasskeyException &error) {
            qCDebug(lcState) << "clé d'accès sans secret : " << error.what();
        }
    }
    const QString shownName = name.trimmed().isEmpty() ? platformName(localPlatform()) : name.trimmed();
    // The challenge id is copied as a JSON value, so it keeps the type the service gave it, and it
    // ties this request to the start answer. The binary parts become base64 because JSON strings
    // must hold text.
    Json body{{"challenge_id", start.value("challenge_id", Json(""))},
              {"client_data", created.clientData.toBase64().toStdString()},
              {"attestation", created.attestationObject.toBase64().toStdString()},
              {"name", toStdString(shownName)},
              {"platform", toStdString(localPlatform())}};
    // Merges the wrapping fields into the same request, so the passkey and its wrapped keys are
    // submitted together.
    if (secret && keysReady)
        body.update(e2ee().passkeyWrap(created.credentialId, *secret));
    co_return co_await _passkeyList(co_await _api.post(QStringLiteral("/api/me/passkeys/finish"), body));
}

QCoro::Task<QList<PasskeyInfo>> AppState::listPasskeys() {
    co_return co_await _passkeyList(co_await _api.get(QStringLiteral("/api/me/passkeys")));
}

// Called for its side effect: _passkeyList stores the count and the returned list is dropped. On
// failure the previous count stays and the caller sees no error.
QCoro::Task<> AppState::loadPasskeyCount() {
    if (!_passkeysOffered)
        co_return;
    try {
        co_await listPasskeys();
    } catch (const std::exception &error) {
        qCDebug(lcState) << "clés d'accès : " << error.what();
    }
}

QCoro::Task<QList<PasskeyInfo>> AppState::renamePasskey(qint64 passkeyId, QString name) {
    const Json body{{"name", toStdString(name.trimmed())}};
    const Json answer = co_await _api.patch(QStringLiteral("/api/me/passkeys/") + QString::number(passkeyId), body);
    co_return co_await _passkeyList(answer);
}

QCoro::Task<QList<PasskeyInfo>> AppState::removePasskey(qint64 passkeyId) {
    const Json answer = co_await _api.delete_(QStringLiteral("/api/me/passkeys/") + QString::number(passkeyId));
    co_return co_await _passkeyList(answer);
}

// Shared end of the list, add, rename and remove calls. Each answer is taken as the full list, so
// the count is replaced and not adjusted by one. An answer that is not an array gives an empty
// list and a count of 0.
QCoro::Task<QList<PasskeyInfo>> AppState::_passkeyList(Json answer) {
    QList<PasskeyInfo> passkeys;
    for (const Json &element : answer.is_array() ? answer : Json::array())
        passkeys.append(PasskeyInfo::fromJson(element));
    // The count is stored with the account it belongs to: three passkeys for account 7 give (7,
    // 3). Without a loaded account the owner is empty.
    const std::optional<qint64> owner = _account.me ? std::optional<qint64>(_account.me->id) : std::nullopt;
    _passkeyCount = std::pair(owner, qint64(passkeys.size()));
    notifyListeners();
    co_return passkeys;
}

QCoro::Task<QList<SessionInfo>> AppState::listSessions() {
    const Json answer = co_await _api.get(QStringLiteral("/api/me/sessions"));
    QList<SessionInfo> sessions;
    for (const Json &element : answer.is_array() ? answer : Json::array())
        sessions.append(SessionInfo::fromJson(element));
    co_return sessions;
}

QCoro::Task<Json> AppState::revokeSession(qint64 sessionId) {
    co_return co_await _api.delete_(QStringLiteral("/api/me/sessions/") + QString::number(sessionId));
}

QCoro::Task<qint64> AppState::revokeOtherSessions() {
    const Json answer = co_await _api.delete_(QStringLiteral("/api/me/sessions"));
    const Json *ended = member(answer, "ended");
    // A missing or non-integer "ended" gives 0, so 0 does not prove that no session was ended.
    co_return ended && ended->is_number_integer() ? ended->get<qint64>() : 0;
}

QCoro::Task<> AppState::updateProfile(ProfileChanges changes) {
    // Starting from an explicit object makes a call with no changes send {} and not null.
    Json body = Json::object();
    // An unset field stays out of the body, while a set but blank one is sent as an empty string.
    // A status of two spaces therefore sends "", and an unset status sends no key.
    if (changes.displayName)
        body["display_name"] = toStdString(changes.displayName->trimmed());
    if (changes.status)
        body["status"] = toStdString(changes.status->trimmed());
    if (changes.handsfreePhone)
        body["handsfree_phone"] = toStdString(changes.handsfreePhone->trimmed());
    if (changes.handsfreeHidden)
        body["handsfree_hidden"] = *changes.handsfreeHidden;
    if (changes.hideBadge)
        body["hide_badge"] = *changes.hideBadge;
    const Json answer = co_await _api.patch(QStringLiteral("/api/me"), body);
    _replaceMe(answer);
}

// Checks the type before reading the file, then removes the metadata. Both refusals are raised
// locally as ApiException, so callers can handle them like errors from the service.
QCoro::Task<QByteArray> AppState::_strippedPicture(OutgoingFile file, std::optional<qint64> limit) {
    const QString type = mimeFor(file.name());
    if (!avatarTypes.contains(type))
        throw ApiException(400, QStringLiteral("invalid_image"), file.name());
    const QByteArray bytes = stripImageMetadata(co_await file.readAsBytes(), type).bytes;
    // The limit applies to the stripped bytes: with a limit of 1000, a file of 1040 bytes that
    // loses 60 passes at 980. No limit means no size check.
    if (limit && bytes.size() > *limit)
        throw ApiException(413, QStringLiteral("too_large"), file.name());
    co_return bytes;
}

QCoro::Task<> AppState::uploadAvatar(OutgoingFile file) {
    const QByteArray bytes = co_await _strippedPicture(file, std::nullopt);
    const Json answer = co_await _api.putBytes(QStringLiteral("/api/me/avatar"), mimeFor(file.name()).toLatin1(), bytes);
    // The account must be replaced before the cache key is built, because the key uses the new
    // avatar version. Account 7 at version 3 stores the picture just sent under "7:3".
    _account.me = Me::fromJson(answer);
    _avatars.put(QString::number(_account.me->id) + QLatin1Char(':') + QString::number(_account.me->avatarVersion),
                 bytes);
    notifyListeners();
}

QCoro::Task<> AppState::deleteAvatar() { _replaceMe(co_await _api.delete_(QStringLiteral("/api/me/avatar"))); }

QCoro::Task<> AppState::setPrivacy(Json choices) {
    const Json answer = co_await _api.put(QStringLiteral("/api/me/privacy"), choices);
    // The stored choices come from the service's answer, not from the ones passed in.
    _account.privacy = PrivacyChoices(answer);
    notifyListeners();
}

QCoro::Task<> AppState::exportMyData() {
    const Json answer = co_await _api.get(QStringLiteral("/api/me/export"));
    // The username is the service's text: a separator in it must not cut the name short.
    QString owner = _account.me ? _account.me->username : QStringLiteral("export");
    owner.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // The date is the user's local day, which can differ from the UTC day around midnight.
    const QString date = _clock.now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    co_await saveTextFile(QStringLiteral("Velmora - ") + owner + QStringLiteral(" - ") + date + QStringLiteral(".json"),
                          QString::fromStdString(answer.dump(2)) + QLatin1Char('\n'));
}

// Returns the due date of the deletion, or nothing if the answer is not an object. The local
// session is not ended here.
QCoro::Task<std::optional<QDateTime>> AppState::deleteAccount(QString password) {
    const Json body{{"password", toStdString(password)}};
    const Json answer = co_await _api.post(QStringLiteral("/api/me/delete"), body);
    if (!answer.is_object())
        co_return std::nullopt;
    co_return JsonFields(answer, "deletion").dateOrNone("deletion_due_at");
}

QCoro::Task<> AppState::logout() {
    // The service closes the realtime connection of the token it ends: that
    // close must not start a second, unawaited end of the session.
    if (_realtime) {
        _realtime->close();
        _realtime.reset();
    }
    // A failed request, for example while offline, is only logged, so the local session is still
    // cleared below.
    try {
        co_await _api.post(QStringLiteral("/api/auth/logout"));
    } catch (const std::exception &error) {
        qCDebug(lcState) << "déconnexion : " << error.what();
    }
    // A failure to clear is logged at a higher level than a failed request, and it does not reach
    // the caller either.
    try {
        co_await _clearSession();
    } catch (const std::exception &error) {
        qCWarning(lcState) << "déconnexion : " << error.what();
    }
}
