// The account's end-to-end keys and devices: GET /api/e2ee/me, device
// registration, approval and revocation, the identity and its reset, new user
// keys, the recovery backup and the synchronised verification marks. Every
// request acts as the device that its session registered; only the account's
// approved devices may act for it, and every endorsement must verify under the
// account's identity key.
#include "e2ee_device_routes.h"

#include "api/json_read.h"
#include "conversation_routes.h"
#include "crypto/base64_text.h"
#include "crypto/key_pairs.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"
#include "e2ee_routes.h"
#include "realtime_hub.h"

#include <algorithm>

namespace {

using Directory = E2EEDirectory;

// Keys, signatures and sealed blobs all travel as base64 text, because JSON strings cannot carry
// raw bytes.
Json base64Json(const QByteArray &bytes) { return toBase64(bytes).toStdString(); }

// Reads one public key and insists on exactly 32 decoded bytes, so a shorter or longer value is
// refused with 400 before it can be stored or used to check a signature.
QByteArray key32(const JsonFields &fields, const char *key) {
    auto bytes = fields.base64(key);
    if (bytes.size() != 32)
        throw ServiceRefusal(400, "bad_request");
    return bytes;
}

// Drops the seven characters of "Bearer " from the Authorization header, so "Bearer abc" gives
// "abc". The result is the key under which the store binds the session to its device, so every
// reader and writer of that binding has to go through this function.
QString sessionToken(const ServiceRequest &request) {
    return QString::fromUtf8(request.header("Authorization").value_or(QByteArray()).mid(7));
}

// Who makes a request: the account and the device that the session acts as.
struct Caller {
    // Both references point at the stored records. A handler therefore changes the account
    // directly through them, even when it holds a const Caller, and there is no later save step.
    qint64 userId = 0;
    Directory::Account &keys;
    E2EEAccountStore::Account &account;
    // Copied when the Caller is built and empty until the session registers a device. It does not
    // follow a later bindSession, so a handler that rebinds the session must call callerOf again.
    std::optional<qint64> deviceId;
};

// Each handler follows the same path: callerOf finds the account and the session's device, the
// checks refuse by throwing ServiceRefusal, the stored records are changed in place, and the
// account's devices are told through notify or announceKeys.
class DeviceRoutes {
public:
    using Handler = ServiceResponse (DeviceRoutes::*)(const ServiceRequest &);

public:
    explicit DeviceRoutes(LoopbackService &service) : _service(service) {}

    ServiceResponse me(const ServiceRequest &request) {
        const auto caller = callerOf(request);
        return ServiceResponse::json(200, meDocument(caller));
    }

    // Adds the session's device without a signature, so it is listed but not approved. It becomes
    // approved only when approve or activate stores an endorsement for it.
    ServiceResponse registerDevice(const ServiceRequest &request) {
        const auto caller = callerOf(request);
        const Json body = request.json();
        const JsonFields fields(body, "device");
        auto encPub = key32(fields, "enc_pub");
        auto signPub = key32(fields, "sign_pub");
        // A session that registers anew leaves its registration that was never approved behind.
        if (caller.deviceId)
            std::erase_if(caller.keys.devices, [&](const Directory::Device &device) {
                // A device with a signature stays in the list even when its session registers
                // again; only the unsigned entry of this very session goes.
                return device.id == *caller.deviceId && !device.signature;
            });
        const auto id = directory().addDevice(caller.userId, std::move(encPub), std::move(signPub), std::nullopt);
        // The device id from the directory is also the key of the extra record, which the store
        // creates empty here.
        auto &extras = store().device(id);
        extras.name = fields.text("name", QString());
        extras.platform = fields.text("platform", QString());
        extras.pairTag = fields.optionalBase64("pair_tag");
        store().bindSession(sessionToken(request), id);
        announceKeys(caller);
        // The Caller is built anew because bindSession has just changed the session's device. With
        // the old one, the answer would mark the wrong entry as "current", or none.
        return ServiceResponse::json(200, meDocument(callerOf(request)));
    }

    // Sets up an account's first identity, or replaces it on a reset. One request carries the
    // identity key, recovery key, next user key and the calling device, each of the last three
    // signed by the new identity key, so the account never has an identity without an approved
    // device.
    ServiceResponse activate(const ServiceRequest &request) {
        auto caller = callerOf(request);
        const Json body = request.json();
        const JsonFields fields(body, "identity");
        const bool reset = fields.flag("reset");
        // Without the reset flag an existing identity is never overwritten; with the flag, the
        // request must also carry the e-mailed code of a challenge from startReset.
        if (!reset && caller.keys.identityPub)
            throw ServiceRefusal(409, "identity_exists");
        if (reset)
            checkResetProof(caller.account, fields);

        const auto identityPub = key32(fields, "identity_pub");
        const auto recoveryPub = key32(fields, "recovery_pub");
        const auto recoverySig = fields.base64("recovery_sig");
        const JsonFields userKey(fields.object("user_key"), "user_key");
        const auto generation = userKey.strictInt("generation");
        const auto userPub = key32(userKey, "public_key");
        const auto userSig = userKey.base64("signature");
        const JsonFields device(fields.object("device"), "device");
        const auto encPub = key32(device, "enc_pub");
        const auto signPub = key32(device, "sign_pub");
        const auto deviceSig = device.base64("signature");
        const auto bundle = fields.base64("bundle");
        // All three signatures are checked against the identity key in this same request, not the
        // stored one, which may be absent or about to be replaced. The account id is part of every
        // signed input, so an endorsement made for one account does not verify for another.
        const bool endorsed = verifySignature(identityPub, recoverySigInput(caller.userId, recoveryPub), recoverySig) &&
                              verifySignature(identityPub, userKeySigInput(caller.userId, generation, userPub), userSig) &&
                              verifySignature(identityPub, deviceSigInput(caller.userId, encPub, signPub), deviceSig);
        if (!endorsed)
            throw ServiceRefusal(400, "invalid_signature");
        // Generations continue across a reset instead of starting over: an account at generation 3
        // must send 4 here, and a new account must send 1.
        if (generation != currentGeneration(caller.keys) + 1)
            throw ServiceRefusal(409, "user_key_conflict");

        // The secrets that other devices hold belong to the identity that this one replaces.
        for (const auto &other : caller.keys.devices)
            store().device(other.id).bundle.reset();
        // From here on, endorsements made with the former identity key stop verifying. The other
        // devices stay listed but approved() is false for them until they are endorsed again.
        caller.keys.identityPub = identityPub;
        caller.keys.userKey = Directory::UserKey{generation, userPub, userSig};
        caller.account.recovery = E2EEAccountStore::Recovery{recoveryPub, recoverySig,
                                                            fields.optionalBase64("recovery_tag"), fields.base64("backup")};
        // The new user key was made along with this identity, so a rotation still owed from an
        // earlier revocation is settled.
        caller.account.rotateUserKey = false;

        // Reuses the session's registered device only if both public keys match and it is not
        // revoked. With different keys, the endorsement just checked would not cover the listed
        // entry, so a new device is added instead.
        const auto sessionDevice = std::ranges::find_if(caller.keys.devices, [&](const Directory::Device &listed) {
            return listed.id == caller.deviceId && listed.encPub == encPub && listed.signPub == signPub && !listed.revoked;
        });
        qint64 deviceId = 0;
        if (sessionDevice != caller.keys.devices.end()) {
            sessionDevice->signature = deviceSig;
            deviceId = sessionDevice->id;
        } else {
            // The device enters the list already signed, hence approved at once, and the session
            // is moved over to it.
            deviceId = directory().addDevice(caller.userId, encPub, signPub, deviceSig);
            store().bindSession(sessionToken(request), deviceId);
        }
        auto &extras = store().device(deviceId);
        extras.name = device.text("name", QString());
        extras.platform = device.text("platform", QString());
        extras.bundle = bundle;
        // The bundle came from the device itself rather than from an approving one, so a pairing
        // proof left from an earlier approval no longer belongs to it.
        extras.identityTag.reset();
        announceKeys(caller);
        return ServiceResponse::json(200, meDocument(callerOf(request)));
    }

    // First half of an identity reset: after the password check it mails a code and hands back the
    // challenge id. The client then sends both to activate as "reset_challenge" and "reset_code".
    ServiceResponse startReset(const ServiceRequest &request) {
        const auto caller = callerOf(request);
        const Json body = request.json();
        checkPassword(caller, JsonFields(body, "reset").text("password", QString()));
        // Twelve random bytes become 24 hexadecimal characters. The id only names the challenge;
        // the code itself goes out by mail and is not part of the answer.
        const auto challengeId = QString::fromLatin1(secureRandomBytes(12).toHex());
        const auto email = QString::fromStdString(_service.user(caller.userId).value("email", std::string()));
        caller.account.resetCodes[challengeId] = _service.accounts().mail(email, QStringLiteral("key_reset"));
        return ServiceResponse::json(200, {{"challenge_id", toStdString(challengeId)}, {"method", "email"}});
    }

    // Replaces the user key with its next generation, for example after a revocation set
    // rotateUserKey. The new secret arrives sealed for the approved devices, the recovery key and
    // the passkeys.
    ServiceResponse userKeys(const ServiceRequest &request) {
        auto caller = callerOf(request);
        requireApproved(caller);
        const Json body = request.json();
        const JsonFields fields(body, "user_keys");
        const JsonFields userKey(fields.object("user_key"), "user_key");
        const auto generation = userKey.strictInt("generation");
        const auto userPub = key32(userKey, "public_key");
        const auto userSig = userKey.base64("signature");
        // Also settles races between devices: if the account is at 3 and two devices both send 4,
        // the first is stored and the second gets 409, because 5 is expected by then.
        if (generation != currentGeneration(caller.keys) + 1)
            throw ServiceRefusal(409, "user_key_conflict");
        // requireApproved has passed, which implies an identity key, so the optional has a value
        // here.
        if (!verifySignature(*caller.keys.identityPub, userKeySigInput(caller.userId, generation, userPub), userSig))
            throw ServiceRefusal(400, "invalid_signature");
        const auto backup = fields.base64("backup");

        // Bundles and passkey backups are collected first and stored only after the whole request
        // was read. A bad entry at the end of a list thus refuses the request with nothing
        // changed.
        std::map<qint64, QByteArray> bundles;
        for (const Json &entry : fields.list("bundles")) {
            const JsonFields bundle(entry, "bundle");
            const auto deviceId = bundle.strictInt("device_id");
            // A bundle may go only to a device that is approved now, so a revoked or merely
            // registered device cannot be given the new key.
            if (!approved(caller, deviceId))
                throw ServiceRefusal(400, "bad_request");
            bundles[deviceId] = bundle.base64("bundle");
        }
        std::map<qint64, QByteArray> passkeyBackups;
        for (const Json &entry : fields.list("passkey_backups")) {
            const JsonFields backupFields(entry, "passkey_backup");
            const auto id = backupFields.strictInt("id");
            // A backup must name a passkey that the account already has; this route does not
            // create passkeys.
            if (std::ranges::find(caller.account.passkeys, id, &E2EEAccountStore::Passkey::id) ==
                caller.account.passkeys.end())
                throw ServiceRefusal(400, "bad_request");
            passkeyBackups[id] = backupFields.base64("backup");
        }

        caller.keys.userKey = Directory::UserKey{generation, userPub, userSig};
        // An account without a recovery key has nowhere to keep the backup, although the field is
        // still required in the request.
        if (caller.account.recovery)
            caller.account.recovery->backup = backup;
        for (const auto &[deviceId, bundle] : bundles) {
            auto &extras = store().device(deviceId);
            extras.bundle = bundle;
            // The tag proved the pairing for the earlier bundle, which has just been replaced.
            extras.identityTag.reset();
        }
        for (auto &passkey : caller.account.passkeys) {
            if (const auto found = passkeyBackups.find(passkey.id); found != passkeyBackups.end())
                passkey.backup = found->second;
        }
        caller.account.rotateUserKey = false;
        announceKeys(caller);
        // The session still acts as the same device, so the Caller from the start can be used
        // again, unlike in registerDevice and activate.
        return ServiceResponse::json(200, meDocument(caller));
    }

    // Stores an endorsement made by a client: the service only checks the signature and keeps it
    // together with the sealed bundle for the device to fetch through "me".
    ServiceResponse approve(const ServiceRequest &request) {
        auto caller = callerOf(request);
        if (!caller.keys.identityPub)
            throw ServiceRefusal(409, "no_identity");
        auto &target = deviceOf(caller, request);
        if (target.revoked)
            throw ServiceRefusal(404, "not_found");
        // A device approves another one, or itself once it opened the account's backup.
        if (target.id != caller.deviceId)
            requireApproved(caller);
        const Json body = request.json();
        const JsonFields fields(body, "approval");
        const auto signature = fields.base64("signature");
        // The signature must cover the keys stored for the target, so an approver who was shown
        // other keys than the listed ones cannot approve this device by mistake.
        if (!verifySignature(*caller.keys.identityPub, deviceSigInput(caller.userId, target.encPub, target.signPub),
                             signature))
            throw ServiceRefusal(400, "invalid_signature");
        auto &extras = store().device(target.id);
        extras.bundle = fields.base64("bundle");
        extras.identityTag = fields.optionalBase64("identity_tag");
        // This assignment is what makes approved() true for the device; the bundle is already in
        // place by then.
        target.signature = signature;
        announceKeys(caller);
        return ServiceResponse::json(200, Json::object());
    }

    // Marks a device as revoked and keeps it in the list, so that "me" can still show when it was
    // revoked. A second attempt gets 404.
    ServiceResponse revoke(const ServiceRequest &request) {
        auto caller = callerOf(request);
        auto &target = deviceOf(caller, request);
        if (target.revoked)
            throw ServiceRefusal(404, "not_found");
        // A device may always withdraw itself, even when it was never approved; withdrawing
        // another one takes an approved device.
        if (target.id != caller.deviceId)
            requireApproved(caller);
        // The device held the user keys: the account needs a new one that it never sees.
        caller.account.rotateUserKey = caller.account.rotateUserKey || approved(caller, target.id);
        target.revoked = true;
        auto &extras = store().device(target.id);
        extras.revokedAt = QDateTime::currentDateTimeUtc();
        // A session that still acts as this device finds neither the bundle nor its proof in "me"
        // any more.
        extras.bundle.reset();
        extras.identityTag.reset();
        announceKeys(caller);
        return ServiceResponse::json(200, Json::object());
    }

    // Does not ask for an approved device, because a new device needs the backup to approve itself
    // when no other device is at hand.
    ServiceResponse backup(const ServiceRequest &request) {
        const auto caller = callerOf(request);
        const auto &recovery = caller.account.recovery;
        if (!caller.keys.identityPub || !recovery)
            throw ServiceRefusal(404, "no_recovery_key");
        Json answer = {{"backup", base64Json(recovery->backup)}};
        if (recovery->tag)
            answer["recovery_tag"] = base64Json(*recovery->tag);
        return ServiceResponse::json(200, answer);
    }

    // Replaces the recovery key, its signature, tag and backup as one record, so that a backup is
    // never paired with a key it was not sent with. Both the password and an approved device are
    // needed.
    ServiceResponse newRecovery(const ServiceRequest &request) {
        auto caller = callerOf(request);
        const Json body = request.json();
        const JsonFields fields(body, "recovery");
        checkPassword(caller, fields.text("password", QString()));
        requireApproved(caller);
        const auto recoveryPub = key32(fields, "recovery_pub");
        const auto recoverySig = fields.base64("recovery_sig");
        if (!verifySignature(*caller.keys.identityPub, recoverySigInput(caller.userId, recoveryPub), recoverySig))
            throw ServiceRefusal(400, "invalid_signature");
        caller.account.recovery = E2EEAccountStore::Recovery{recoveryPub, recoverySig,
                                                            fields.optionalBase64("recovery_tag"), fields.base64("backup")};
        // Only the account's own devices are told: the recovery key is not among the keys that
        // peers can fetch, so announceKeys would wake them for nothing.
        notify(caller);
        return ServiceResponse::json(200, {{"rotate_user_key", caller.account.rotateUserKey}});
    }

    // Before the first storeVerified this answers version 0 and a null blob, and that 0 is the
    // base which the first write must name.
    ServiceResponse verified(const ServiceRequest &request) {
        const auto caller = callerOf(request);
        requireApproved(caller);
        const auto &blob = caller.account.verifiedBlob;
        return ServiceResponse::json(
            200, {{"version", caller.account.verifiedVersion}, {"blob", blob ? base64Json(*blob) : Json()}});
    }

    // Takes a new blob only from a device that started from the latest one. At version 4, two
    // devices may both send base 4: the first write makes it 5, and the second gets 409 and has to
    // merge with the newer blob instead of overwriting it.
    ServiceResponse storeVerified(const ServiceRequest &request) {
        auto caller = callerOf(request);
        requireApproved(caller);
        const Json body = request.json();
        const JsonFields fields(body, "verified");
        const auto base = fields.strictInt("base");
        auto blob = fields.base64("blob");
        if (base != caller.account.verifiedVersion)
            throw ServiceRefusal(409, "verified_conflict");
        caller.account.verifiedBlob = std::move(blob);
        notify(caller, "e2ee_verified");
        return ServiceResponse::json(200, {{"version", ++caller.account.verifiedVersion}});
    }

private:
    Directory &directory() { return _service.e2eeKeys(); }
    E2EEAccountStore &store() { return _service.e2eeAccounts(); }

    // Needs a signed-in request, since the user id is read without a test. Account records appear
    // on first use, so a new account gets empty ones rather than an error.
    Caller callerOf(const ServiceRequest &request) {
        const auto userId = *request.userId;
        return Caller{userId, directory().account(userId), store().account(userId),
                      store().sessionDevice(sessionToken(request))};
    }

    void notify(const Caller &caller, const char *type = "e2ee") {
        _service.realtime().push(caller.userId, QString::fromLatin1(type));
    }

    // The account's published keys changed: its own devices hear "e2ee", and
    // everyone who shares a conversation with it "e2ee_peer".
    void announceKeys(const Caller &caller) {
        notify(caller);
        for (const auto peer : _service.conversations().peersOf(caller.userId))
            _service.realtime().push(peer, QStringLiteral("e2ee_peer"), Json{{"user_id", caller.userId}});
    }

    // Zero stands for "no user key yet", which makes 1 the first generation that activate accepts.
    static qint64 currentGeneration(const Directory::Account &keys) {
        return keys.userKey ? keys.userKey->generation : 0;
    }

    // Approved: listed, not revoked, and endorsed by the account's current identity key.
    bool approved(const Caller &caller, qint64 deviceId) const {
        const auto &devices = caller.keys.devices;
        const auto device = std::ranges::find(devices, deviceId, &Directory::Device::id);
        return device != devices.end() && !device->revoked && device->signature && caller.keys.identityPub &&
               verifySignature(*caller.keys.identityPub,
                               deviceSigInput(caller.userId, device->encPub, device->signPub), *device->signature);
    }

    // Refuses with 403 a session without a device as well as one whose device is pending, revoked
    // or endorsed by a former identity. After it returns, deviceId and identityPub both hold
    // values.
    void requireApproved(const Caller &caller) const {
        if (!caller.deviceId || !approved(caller, *caller.deviceId))
            throw ServiceRefusal(403, "device_not_approved");
    }

    // The account's own device named by the path; another account's device is not found.
    static Directory::Device &deviceOf(Caller &caller, const ServiceRequest &request) {
        bool isNumber = false;
        const auto id = request.params.at(QStringLiteral("id")).toLongLong(&isNumber);
        const auto found = std::ranges::find(caller.keys.devices, id, &Directory::Device::id);
        // A failed conversion yields id 0, so the flag is tested too and malformed text cannot
        // pass for a device number.
        if (!isNumber || found == caller.keys.devices.end())
            throw ServiceRefusal(404, "not_found");
        return *found;
    }

    // A reset or a new recovery key is confirmed with the account's sign-in password.
    void checkPassword(const Caller &caller, const QString &password) {
        if (!_service.accounts().passwordMatches(caller.userId, password))
            throw ServiceRefusal(403, "invalid_password");
    }

    // Proves that the caller received the mail: the challenge must exist for this account and the
    // code must match it, apart from blanks around it.
    static void checkResetProof(E2EEAccountStore::Account &account, const JsonFields &fields) {
        const auto challenge = fields.optionalText("reset_challenge");
        const auto code = fields.optionalText("reset_code");
        const auto expected = challenge ? account.resetCodes.find(*challenge) : account.resetCodes.end();
        if (!code || expected == account.resetCodes.end())
            throw ServiceRefusal(403, "reset_proof_required");
        if (expected->second != code->trimmed())
            throw ServiceRefusal(403, "invalid_reset_code");
        // Each code works once. It is spent as soon as it matches, so a request that is refused by
        // a later check needs a new challenge.
        account.resetCodes.erase(expected);
    }

    // Builds the account's own view of its keys, which several routes return after a change. Parts
    // that do not exist are left out rather than sent as null, and revoked devices are included,
    // unlike in the view for peers.
    Json meDocument(const Caller &caller) {
        Json me = Json::object();
        if (caller.keys.identityPub) {
            Json identity = {{"identity_pub", base64Json(*caller.keys.identityPub)},
                             {"rotate_user_key", caller.account.rotateUserKey}};
            if (const auto &recovery = caller.account.recovery) {
                identity["recovery_pub"] = base64Json(recovery->publicKey);
                identity["recovery_sig"] = base64Json(recovery->signature);
                identity["recovery_tagged"] = recovery->tag.has_value();
            }
            me["identity"] = std::move(identity);
        }
        Json devices = Json::array();
        for (const auto &device : caller.keys.devices) {
            const auto &extras = store().device(device.id);
            Json listed = {{"id", device.id},
                           {"enc_pub", base64Json(device.encPub)},
                           {"sign_pub", base64Json(device.signPub)},
                           {"name", jsonText(extras.name)},
                           {"platform", jsonText(extras.platform)}};
            if (device.signature)
                listed["signature"] = base64Json(*device.signature);
            if (extras.pairTag)
                listed["pair_tag"] = base64Json(*extras.pairTag);
            // Falls back to the creation time if the store holds no revocation time, so a revoked
            // device always carries the field by which a client recognises it.
            if (device.revoked)
                listed["revoked_at"] = jsonDate(extras.revokedAt.value_or(device.createdAt));
            // Comparing with an empty optional gives false, so no device is current for a session
            // that has not registered one.
            listed["current"] = device.id == caller.deviceId;
            listed["created_at"] = jsonDate(device.createdAt);
            devices.push_back(std::move(listed));
        }
        me["devices"] = std::move(devices);
        Json passkeys = Json::array();
        for (const auto &passkey : caller.account.passkeys)
            passkeys.push_back({{"id", passkey.id},
                                {"credential_id", base64Json(passkey.credentialId)},
                                {"wrap_pub", base64Json(passkey.wrapPub)},
                                {"wrap_sig", base64Json(passkey.wrapSig)}});
        me["passkeys"] = std::move(passkeys);
        if (const auto &userKey = caller.keys.userKey)
            me["user_key"] = {{"generation", userKey->generation}, {"public_key", base64Json(userKey->publicKey)}};
        // Only the bundle of the session's own device is handed out. Bundles of other devices are
        // sealed for those devices and do not appear in the list above.
        if (caller.deviceId) {
            const auto &extras = store().device(*caller.deviceId);
            if (extras.bundle)
                me["bundle"] = base64Json(*extras.bundle);
            if (extras.identityTag)
                me["identity_tag"] = base64Json(*extras.identityTag);
        }
        me["verified_version"] = caller.account.verifiedVersion;
        return me;
    }

    LoopbackService &_service;
};

} // namespace

// Looks the token up without creating an entry, unlike account() and device(), so unknown sessions
// leave no trace in the store.
std::optional<qint64> E2EEAccountStore::sessionDevice(const QString &token) const {
    const auto found = _sessions.find(token);
    return found == _sessions.end() ? std::nullopt : std::optional(found->second);
}

void addE2EEDeviceRoutes(LoopbackService &service) {
    // Every registered handler holds its own copy of this shared pointer, which keeps the object
    // alive after this function returns. The service itself is held by reference and must outlive
    // the routes.
    const auto routes = std::make_shared<DeviceRoutes>(service);
    const auto add = [&service, &routes](const char *method, const char *path, DeviceRoutes::Handler handler) {
        service.route(method, QString::fromLatin1(path), refusing([routes, handler](const ServiceRequest &request) {
                          try {
                              // Handlers read fields without catching format errors. Translating
                              // them here, inside refusing, gives every malformed body the same
                              // 400 and spares each handler its own try block.
                              return ((*routes).*handler)(request);
                          } catch (const FormatException &) {
                              throw ServiceRefusal(400, "bad_request");
                          }
                      }));
    };
    add("GET", "/api/e2ee/me", &DeviceRoutes::me);
    add("POST", "/api/e2ee/devices", &DeviceRoutes::registerDevice);
    add("POST", "/api/e2ee/devices/{id}/approve", &DeviceRoutes::approve);
    add("DELETE", "/api/e2ee/devices/{id}", &DeviceRoutes::revoke);
    add("POST", "/api/e2ee/identity", &DeviceRoutes::activate);
    add("POST", "/api/e2ee/identity/reset", &DeviceRoutes::startReset);
    add("POST", "/api/e2ee/user-keys", &DeviceRoutes::userKeys);
    add("GET", "/api/e2ee/backup", &DeviceRoutes::backup);
    add("PUT", "/api/e2ee/recovery", &DeviceRoutes::newRecovery);
    add("GET", "/api/e2ee/verified", &DeviceRoutes::verified);
    add("PUT", "/api/e2ee/verified", &DeviceRoutes::storeVerified);
}
