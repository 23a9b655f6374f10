// A new user key when the service asks for one, sealed for every approved
// device, the recovery key and the passkeys; one rotation at a time.

#include "crypto/e2ee_service.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/detached.h"
#include "crypto/crypto_log.h"
#include "crypto/hpke.h"
#include "crypto/same_tag.h"
#include "crypto/signed_inputs.h"
#include "api/json.h"

#include <algorithm>

void E2EEService::_rotateUserKeyLater() {
    _tasks.run(_rotateUserKey(), lcCrypto(), "nouvelle clé utilisateur :");
}

// Two flags fold overlapping calls into one run: _rotationRunning lets one loop work at a time,
// and _rotationAgain tells that loop that another request came in.
QCoro::Task<> E2EEService::_rotateUserKey() {
    if (!_keys.identity || _keys.replaced)
        co_return;
    // Set before the running check, so a call that leaves early still leaves its request behind.
    // If it comes while _newUserKey waits for the service, the loop finds the flag set and fetches
    // the state once more.
    _rotationAgain = true;
    if (_rotationRunning)
        co_return;  // the running rotation looks again before it stops

    _rotationRunning = true;
    try {
        // The exchange clears the flag before the round begins, so a request made during one of
        // the awaits is not wiped by this round.
        while (std::exchange(_rotationAgain, false)) {
            _readMe(E2EEMe::fromJson(co_await _client.get(QStringLiteral("/api/e2ee/me"))));
            const auto *current = _published.currentDevice();
            // Decided on the state just fetched. The identity is tested again because it may have
            // gone during the await, and it must match the published one. This device must be
            // signed and not revoked.
            const bool asked = _published.rotateUserKey && _keys.identity &&
                               sameTag(_published.identityPub, _keys.identity->publicKey()) && current &&
                               current->isSigned && !current->revoked;
            if (!asked)
                break;
            try {
                co_await _newUserKey();
            } catch (const ApiException &error) {
                // Another device rotated first; the run that was asked for meanwhile looks again.
                if (error.status != 409 || !_rotationAgain)
                    throw;
            }
        }
    } catch (...) {
        // Without this reset a failed run would leave the flag set, and later calls would return
        // early for good.
        _rotationRunning = false;
        throw;
    }
    _rotationRunning = false;
}

QCoro::Task<> E2EEService::_newUserKey() {
    if (!_keys.identity || !myId)
        co_return;
    const auto recoveryPub = _signedRecoveryKey();
    if (!recoveryPub) {
        qCWarning(lcCrypto) << "clé de récupération non signée par le compte : pas de nouvelle clé utilisateur";
        _recoveryRejected = true;
        _changed();
        co_return;
    }
    // Must precede secretsJson(), which is taken from the keyring. With published generation 3 and
    // a local key of generation 4, that key goes first; otherwise the new key would be a second
    // one numbered 4.
    _dropUnknownKeys();

    const auto userId = *myId;
    const auto identity = *_keys.identity;
    const auto generation = _published.userKeyGeneration + 1;
    const auto devices = _signedDevices();
    const auto userKey = AgreementKey::generate();
    Json secretsJson = _keys.secretsJson();
    // Added to the JSON copy only, so a refused request leaves no unpublished key in the keyring.
    secretsJson["user_keys"].push_back({{"generation", generation}, {"private", _e64(userKey.privateKey())}});
    const auto secrets = dumpJson(secretsJson);

    Json bundles = Json::array();
    for (const auto &device : devices)
        bundles.push_back({{"device_id", device.id},
                           {"bundle", _e64(hpkeSeal(device.encPub, bundleInfo(userId, device.encPub), secrets))}});
    Json passkeyBackups = Json::array();
    for (const auto &passkey : _published.passkeys) {
        // The secrets are sealed only for passkeys whose wrapping key the identity has signed; the
        // others are passed over and get no backup.
        if (!verifySignature(identity.publicKey(), passkeySigInput(userId, passkey.credentialId, passkey.wrapPub),
                             passkey.wrapSig))
            continue;
        passkeyBackups.push_back(
            {{"id", passkey.id},
             {"backup", _e64(hpkeSeal(passkey.wrapPub, passkeyBackupInfo(userId, passkey.credentialId), secrets))}});
    }
    const auto userPub = userKey.publicKey();
    const Json body = {
        {"user_key",
         {{"generation", generation},
          {"public_key", _e64(userPub)},
          {"signature", _e64(identity.sign(userKeySigInput(userId, generation, userPub)))}}},
        {"backup", _e64(hpkeSeal(*recoveryPub, backupInfo(userId), secrets))},
        {"bundles", std::move(bundles)},
        {"passkey_backups", std::move(passkeyBackups)},
    };

    Json answer;
    try {
        answer = co_await _client.post(QStringLiteral("/api/e2ee/user-keys"), body);
    } catch (const ApiException &error) {
        qCWarning(lcCrypto).noquote() << "nouvelle clé utilisateur refusée :" << error.error;
        throw;
    }
    // Reached only once the service has accepted the key. The keyring is saved before _changed
    // runs.
    _keys.userKeys.push_back(UserKey{generation, userKey});
    _readMe(E2EEMe::fromJson(answer));
    co_await _persist();
    _changed();
}

void E2EEService::_dropUnknownKeys() {
    std::erase_if(_keys.userKeys,
                  [generation = _published.userKeyGeneration](const UserKey &key) { return key.generation > generation; });
}
