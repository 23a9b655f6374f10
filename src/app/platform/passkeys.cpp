/*
 * Builds WebAuthn requests as JSON and turns the JSON answers back into raw bytes. Signing in and
 * creating follow the same path: the options are built first, _call passes them as text to the
 * authenticator inside ExternalActivity, and a parser reads what comes back. Here askAuthenticator
 * ends that path with "unavailable", after the options have been checked. The service speaks
 * standard Base64 and WebAuthn speaks Base64url, so values are converted in both directions on the
 * way. A bad required field ends in "error", while an unusable PRF secret just counts as none.
 */
#include "platform/passkeys.h"

#include "crypto/base64_text.h"
#include "crypto/proof_tags.h"
#include "platform/external_activity.h"
#include "api/json.h"

namespace {

const auto errorCode = QStringLiteral("error");

[[noreturn]] void malformed() { throw PasskeyException(errorCode); }

// Returns a reference into object, so the result must not outlive it. The type of the value is
// left for the caller to check.
const Json &member(const Json &object, const char *key) {
    if (!object.is_object() || !object.contains(key))
        malformed();
    return object.at(key);
}

QByteArray urlBytes(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (!value.is_string())
        malformed();
    const auto bytes = Passkeys::unb64u(toQString(value.get<std::string>()));
    if (!bytes)
        malformed();
    return *bytes;
}

// A standard Base64 value of the service written as Base64url.
std::string reencoded(const Json &value) {
    // The Base64 is decoded and encoded again rather than passed on: the bytes FB FF arrive as
    // "+/8=" and leave as "-_8", in the other alphabet and without padding.
    if (!value.is_string())
        malformed();
    const auto bytes = fromBase64(QByteArray::fromStdString(value.get<std::string>()));
    if (!bytes)
        malformed();
    return Passkeys::b64u(*bytes).toStdString();
}

// The lenient counterpart of member: it gives nullptr at the first step that is missing or not
// inside an object. A JSON null at the end of the path still gives a valid pointer, so callers
// test the type as well. The pointer refers into root.
const Json *path(const Json &root, std::initializer_list<const char *> keys) {
    const Json *node = &root;
    for (const char *key : keys) {
        if (!node->is_object() || !node->contains(key))
            return nullptr;
        node = &node->at(key);
    }
    return node;
}

// The id must already be Base64url; both callers convert it first.
Json credential(const std::string &id) { return Json{{"type", "public-key"}, {"id", id}}; }

// This desktop has no authenticator.
QCoro::Task<Json> askAuthenticator(QString, QByteArray) {
    throw PasskeyException(QStringLiteral("unavailable"));
    // Never reached, but it makes the function a coroutine, so the exception is kept in the task
    // and is raised where the task is awaited.
    co_return Json();
}

} // namespace

Json PasskeyAnswer::toJson() const {
    Json json{{"credential_id", toBase64(credentialId).toStdString()},
              {"client_data", toBase64(clientData).toStdString()},
              {"authenticator_data", toBase64(authenticatorData).toStdString()},
              {"signature", toBase64(signature).toStdString()}};
    // The key is left out, not sent as null, when the authenticator gave no user handle.
    if (userHandle)
        json["user_handle"] = toBase64(*userHandle).toStdString();
    return json;
}

QCoro::Task<bool> Passkeys::available() { co_return false; }

QCoro::Task<PasskeyAnswer> Passkeys::get(QString rpId, QByteArray challenge, std::optional<QByteArray> credentialId) {
    // The salt is the one create uses. A PRF result depends on both the credential and the salt,
    // so a different salt here would give another secret than the one obtained at registration.
    Json options = requestOptions(rpId, challenge, passkeyPrfSalt(), credentialId);
    const QString method = QStringLiteral("get");
    const Json answer = co_await _call(method, std::move(options));
    co_return parseAnswer(answer);
}

QCoro::Task<PasskeyCreated> Passkeys::create(Json start) {
    // Runs before anything is asked, so a malformed start answer fails with "error" and not with
    // "unavailable".
    Json options = creationOptions(start, passkeyPrfSalt());
    const QString method = QStringLiteral("create");
    const Json answer = co_await _call(method, std::move(options));
    co_return parseCreated(answer);
}

Json Passkeys::requestOptions(const QString &rpId, const QByteArray &challenge, const QByteArray &salt,
                              const std::optional<QByteArray> &credentialId) {
    // Made an array explicitly, since a default Json would be written as null. When no credential
    // id is given it stays empty, which in WebAuthn lets the user pick among the discoverable
    // passkeys for rpId.
    Json allowed = Json::array();
    if (credentialId)
        allowed.push_back(credential(b64u(*credentialId).toStdString()));
    return Json{{"challenge", b64u(challenge).toStdString()},
                {"rpId", rpId.toStdString()},
                {"timeout", timeoutMs},
                {"userVerification", "required"},
                {"allowCredentials", allowed},
                {"extensions", _prf(salt)}};
}

Json Passkeys::creationOptions(const Json &start, const QByteArray &salt) {
    Json algorithms = Json::array();
    const Json &offered = member(start, "algorithms");
    if (!offered.is_array())
        malformed();
    // The order of the service is kept, because WebAuthn reads this list from most to least
    // preferred. For example, [-7, -257] becomes two "public-key" entries, with -7 first.
    for (const Json &algorithm : offered) {
        if (!algorithm.is_number_integer())
            malformed();
        algorithms.push_back(Json{{"type", "public-key"}, {"alg", algorithm}});
    }
    Json excluded = Json::array();
    // A missing or null "exclude" means no exclusions; another value that is not an array is an
    // error.
    if (const Json *exclude = path(start, {"exclude"}); exclude && !exclude->is_null()) {
        if (!exclude->is_array())
            malformed();
        for (const Json &id : *exclude)
            excluded.push_back(credential(reencoded(id)));
    }
    // Checks that the field is a string but hands back the Json value itself, which goes into the
    // options unchanged.
    const auto text = [&start](const char *key) {
        const Json &value = member(start, key);
        if (!value.is_string())
            malformed();
        return value;
    };
    return Json{{"challenge", reencoded(member(start, "challenge"))},
                {"rp", {{"id", text("rp_id")}, {"name", "Velmora"}}},
                {"user",
                 {{"id", reencoded(member(start, "user_handle"))},
                  {"name", text("user_name")},
                  {"displayName", text("user_display_name")}}},
                {"pubKeyCredParams", algorithms},
                {"timeout", timeoutMs},
                {"attestation", "none"},
                {"excludeCredentials", excluded},
                {"authenticatorSelection",
                 {{"authenticatorAttachment", "platform"},
                  {"residentKey", "required"},
                  {"requireResidentKey", true},
                  {"userVerification", "required"}}},
                {"extensions", _prf(salt)}};
}

PasskeyAnswer Passkeys::parseAnswer(const Json &answer) {
    const Json &response = member(answer, "response");
    PasskeyAnswer parsed;
    parsed.credentialId = urlBytes(answer, "rawId");
    parsed.clientData = urlBytes(response, "clientDataJSON");
    parsed.authenticatorData = urlBytes(response, "authenticatorData");
    parsed.signature = urlBytes(response, "signature");
    // A handle that is absent, null, not a string or empty is taken as none. A non-empty string
    // must decode, or urlBytes raises "error".
    if (const Json *handle = path(response, {"userHandle"}); handle && handle->is_string() &&
                                                              !handle->get<std::string>().empty())
        parsed.userHandle = urlBytes(response, "userHandle");
    parsed.prfSecret = _secret(answer);
    return parsed;
}

PasskeyCreated Passkeys::parseCreated(const Json &answer) {
    const Json &response = member(answer, "response");
    PasskeyCreated parsed;
    parsed.credentialId = urlBytes(answer, "rawId");
    parsed.clientData = urlBytes(response, "clientDataJSON");
    parsed.attestationObject = urlBytes(response, "attestationObject");
    parsed.prfSecret = _secret(answer);
    const Json *enabled = path(answer, {"clientExtensionResults", "prf", "enabled"});
    // A returned secret proves that PRF works even if "enabled" is missing. The flag alone is
    // enough too, as an authenticator may support PRF yet give its result only at a later
    // assertion.
    parsed.prfEnabled = parsed.prfSecret || (enabled && enabled->is_boolean() && enabled->get<bool>());
    return parsed;
}

QString Passkeys::b64u(const QByteArray &bytes) { return QString::fromLatin1(toBase64Url(bytes)); }

std::optional<QByteArray> Passkeys::unb64u(const QString &text) { return fromBase64Url(text.toLatin1()); }

// The nested braces of two-element lists become objects: {"prf": {"eval": {"first": salt}}}. The
// result is read back from "first" in _secret.
Json Passkeys::_prf(const QByteArray &salt) {
    return Json{{"prf", {{"eval", {{"first", b64u(salt).toStdString()}}}}}};
}

QCoro::Task<Json> Passkeys::_call(QString method, Json options) {
    QByteArray text = dumpJson(options);
    // The references stay valid because method and text live in this coroutine's frame until the
    // awaited run ends. Both are moved out, so ask has its values for one call only.
    auto ask = [&method, &text] { return askAuthenticator(std::move(method), std::move(text)); };
    co_return co_await ExternalActivity::instance().run(std::move(ask));
}

// Each failure here gives none instead of throwing, so a passkey without a usable PRF result still
// serves as a credential. The secret must decode to exactly 32 bytes, which is 43 Base64url
// characters without padding.
std::optional<QByteArray> Passkeys::_secret(const Json &answer) {
    const Json *first = path(answer, {"clientExtensionResults", "prf", "results", "first"});
    if (!first || !first->is_string())
        return std::nullopt;
    auto secret = unb64u(toQString(first->get<std::string>()));
    if (!secret || secret->size() != 32)
        return std::nullopt;
    return secret;
}

namespace DeviceAuth {

// The outcome is a status text and not an exception, unlike the passkey calls above.
QCoro::Task<QString> authenticate(QString, QString) { co_return QStringLiteral("unavailable"); }

} // namespace DeviceAuth
