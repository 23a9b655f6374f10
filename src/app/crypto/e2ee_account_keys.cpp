// This device's registration, the account's keys it holds, and their
// reconciliation with what the service publishes.

#include "crypto/e2ee_service.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "crypto/base64_text.h"
#include "crypto/crockford_base32.h"
#include "crypto/crypto_log.h"
#include "crypto/e2ee_errors.h"
#include "crypto/hpke.h"
#include "crypto/pair_code.h"
#include "crypto/proof_tags.h"
#include "crypto/recovery_key.h"
#include "crypto/same_tag.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"
#include "state/client_names.h"

#include <algorithm>
#include <memory>

namespace {

const QString mePath = QStringLiteral("/api/e2ee/me");

QCoro::Task<E2EEMe> fetchMe(ApiClient &client) { co_return E2EEMe::fromJson(co_await client.get(mePath)); }

} // namespace

Json E2EEService::_e64(QByteArrayView bytes) { return toBase64(bytes).toStdString(); }

// Shares the _keyTurns chain with activate, recover and unlockWithPasskey. Their _...Now bodies
// call _refreshNow directly, because they already run as a step of that chain.
QCoro::Task<> E2EEService::refresh(QString platform) {
    // Named: g++ 12 destroys a temporary handed straight to an awaited call twice.
    SerialChain::Step step = [this, platform]() { return _refreshNow(platform); };
    co_await _keyTurns.append(step);
}

// A chain step returns nothing, so the recovery key comes back through a string that the step and
// this coroutine share.
QCoro::Task<QString> E2EEService::activate(QString platform, bool reset, std::optional<QString> challengeId,
                                           std::optional<QString> code) {
    auto key = std::make_shared<QString>();
    // The captures of a coroutine lambda live in the closure object, not in the coroutine frame,
    // so the closure has to outlive the run of its body.
    SerialChain::Step step = [this, key, platform, reset, challengeId, code]() -> QCoro::Task<> {
        *key = co_await _activateNow(platform, reset, challengeId, code);
    };
    co_await _keyTurns.append(step);
    co_return *key;
}

// Reads the published state, registers this device if its key is not listed, opens a bundle left
// for it, and then derives the status from the keys held. _changed() runs on each normal exit and
// before a bundle failure is rethrown; other exceptions leave without it.
QCoro::Task<> E2EEService::_refreshNow(QString platform) {
    auto me = co_await fetchMe(_client);
    _readMe(me);
    // Evaluated where it is used, since registration rereads _published and an opened bundle may
    // set accountKey. A device that never learned an account key does not count as replaced.
    const auto isReplaced = [this] {
        return _keys.accountKey && !sameTag(_published.identityPub, *_keys.accountKey);
    };

    // Without a published identity there is nothing to register with: the replaced flag alone
    // picks the status, and the method returns before it registers or persists.
    if (!me.hasIdentity) {
        _keys.replaced = isReplaced();
        _status = _keys.replaced ? E2EEStatus::waitingApproval : E2EEStatus::notActivated;
        _recoveryOld = _recoveryRejected = false;
        _unsignedDevices.clear();
        _changed();
        co_return;
    }

    const auto *listed = _published.currentDevice();
    // Being listed is not enough: the entry must carry the encryption key held here, or nothing
    // sealed to it could be opened.
    const bool registered =
        _keys.deviceAgreement && listed && listed->encPub == _keys.deviceAgreement->publicKey();
    // A device with neither an identity nor a pairing code also starts over, since approve() on
    // another device needs a code that matches its pair tag.
    if (!registered || (!_keys.identity && !_keys.pairingCode)) {
        if (!myId)
            throw E2EEStateException("utilisateur inconnu");
        // Dropping deviceAgreement is what makes _ensureDeviceKeys generate new pairs and a new
        // code; it returns at once while one is held. accountKey stays, so a different published
        // identity still shows as replaced.
        _keys.identity.reset();
        _keys.userKeys.clear();
        _keys.deviceAgreement.reset();
        co_await _ensureDeviceKeys();
        const auto encPub = _keys.deviceAgreement->publicKey();
        const auto signPub = _keys.deviceSigning->publicKey();
        // The tag ties the user and both public keys to the pairing code. The code itself is not
        // part of the registration; approve() recomputes the tag from the code it is given.
        const auto tag = pairDeviceTag(pairKey(*_keys.pairingCode, *myId, encPub, signPub), *myId, encPub, signPub);
        const Json registration = {{"enc_pub", _e64(encPub)},
                                   {"sign_pub", _e64(signPub)},
                                   {"name", toStdString(platformName(platform))},
                                   {"platform", toStdString(platform)},
                                   {"pair_tag", _e64(tag)}};
        // The answer replaces the state read at the start, and the rest of the method works on it.
        // `registered` keeps its earlier value, so no bundle is opened in the pass that registers
        // new keys.
        me = E2EEMe::fromJson(co_await _client.post(QStringLiteral("/api/e2ee/devices"), registration));
        _readMe(me);
        _unproven = false;
    }

    const auto *current = _published.currentDevice();
    _keys.deviceId = current ? std::optional<qint64>(current->id) : std::nullopt;

    const auto serverGeneration = _published.userKeyGeneration;
    const auto *heldUserKey = _keys.userKey(serverGeneration);
    // The same generation number with another public key: the held user key is not the published
    // one, although the number alone would look up to date.
    const bool userKeyDiffers = me.userKeyPublic && heldUserKey && heldUserKey->publicKey() != *me.userKeyPublic;
    std::exception_ptr bundleFailure;
    // A bundle is opened only if it can bring something new: no identity is held, a newer
    // generation is published (3 while the keyring ends at 2), or the user key differs.
    if (registered && me.bundle &&
        (!_keys.identity || serverGeneration > _keys.maxGeneration() || userKeyDiffers)) {
        try {
            _openBundle(*me.bundle, me.identityTag);
            // Not awaited, so the status below does not wait for the wraps that the new user keys
            // may open.
            _tasks.run(_openRawWraps(), lcCrypto(), "clés de conversation en attente :");
        } catch (...) {
            // The status and warnings below still follow what the service published.
            bundleFailure = std::current_exception();
        }
    }

    _keys.replaced = isReplaced();
    // The published identity must be the very key held here. Otherwise the status is
    // waitingApproval, both for a device without secrets and for one whose identity no longer
    // matches.
    const bool usable =
        _keys.identity && !_keys.replaced && sameTag(_published.identityPub, _keys.identity->publicKey());
    // Also set when no recovery key or no signature is published, as _signedRecoveryKey is empty
    // then too.
    _recoveryRejected = usable && !_signedRecoveryKey();
    // Called for its side effect of rebuilding _unsignedDevices; the returned list is not needed
    // here.
    if (usable)
        _signedDevices();
    else
        _unsignedDevices.clear();
    _recoveryOld = usable && me.recoveryTagged == false;
    _status = usable ? E2EEStatus::ready : E2EEStatus::waitingApproval;
    // Saved before a bundle failure is rethrown, so that the failure does not skip the save.
    co_await _persist();
    if (bundleFailure) {
        _changed();
        std::rethrow_exception(bundleFailure);
    }

    if (_status == E2EEStatus::ready) {
        co_await _openRawWraps();
        if (_published.rotateUserKey)
            _rotateUserKeyLater();
        // Without a reported version only marksDirty starts the sync; with one, any difference
        // from the held version does too.
        if ((me.verifiedVersion && *me.verifiedVersion != _keys.marksVersion) || _keys.marksDirty)
            syncVerified();
    }
    _changed();
}

// Creates the identity, the first user key of its generation and a recovery key, and publishes
// them in one request. The recovery secret goes neither into the keyring nor into the request, so
// the returned text is the caller's one chance to keep it.
QCoro::Task<QString> E2EEService::_activateNow(QString platform, bool reset, std::optional<QString> challengeId,
                                               std::optional<QString> code) {
    co_await _ensureDeviceKeys();
    if (!myId)
        throw E2EEStateException("utilisateur inconnu");
    const auto userId = *myId;
    const auto identity = SigningKey::generate();
    // A first activation starts at 1. A reset continues the published count, so 4 is followed by
    // 5, and wraps made for the old user keys stay recognisable by their lower generation.
    const qint64 generation = reset ? (co_await fetchMe(_client)).published.userKeyGeneration + 1 : 1;
    const auto userKey = AgreementKey::generate();
    const auto recoverySecret = newRecoverySecret();
    const auto recovery = deriveKeyPair(recoverySecret);

    // The new keys reach the keyring (and so any write of the state) only
    // once the service accepted them.
    E2EEKeyring accepted;
    accepted.identity = identity;
    accepted.userKeys = {UserKey{generation, userKey}};
    {
        // One document is sealed twice below: to the recovery key as the backup, and to this
        // device's own key as the bundle.
        const auto secrets = dumpJson(accepted.secretsJson());
        const auto identityPub = identity.publicKey();
        const auto recoveryPub = recovery.publicKey();
        const auto userPub = userKey.publicKey();
        const auto encPub = _keys.deviceAgreement->publicKey();
        const auto signPub = _keys.deviceSigning->publicKey();
        Json body = {
            {"identity_pub", _e64(identityPub)},
            {"recovery_pub", _e64(recoveryPub)},
            {"recovery_sig", _e64(identity.sign(recoverySigInput(userId, recoveryPub)))},
            {"recovery_tag", _e64(recoveryTag(recoverySecret, userId, identityPub))},
            {"backup", _e64(hpkeSeal(recoveryPub, backupInfo(userId), secrets))},
            {"user_key",
             {{"generation", generation},
              {"public_key", _e64(userPub)},
              {"signature", _e64(identity.sign(userKeySigInput(userId, generation, userPub)))}}},
            {"device",
             {{"enc_pub", _e64(encPub)},
              {"sign_pub", _e64(signPub)},
              {"signature", _e64(identity.sign(deviceSigInput(userId, encPub, signPub)))},
              {"name", toStdString(platformName(platform))},
              {"platform", toStdString(platform)}}},
            {"bundle", _e64(hpkeSeal(encPub, bundleInfo(userId, encPub), secrets))},
        };
        if (reset)
            body["reset"] = true;
        if (challengeId)
            body["reset_challenge"] = toStdString(*challengeId);
        if (code)
            body["reset_code"] = toStdString(*code);
        co_await _client.post(QStringLiteral("/api/e2ee/identity"), body);
    }

    _keys.identity = std::move(accepted.identity);
    _keys.userKeys = std::move(accepted.userKeys);
    _keys.accountKey = identity.publicKey();
    _keys.pairingCode.reset();
    _unproven = false;
    _keys.replaced = false;
    // Forgetting _fetched and _lostBy along with the keys lets openingKeys ask again for epochs it
    // had already tried or given up under the former keys.
    _keys.conversationKeys.clear();
    _fetched.clear();
    _lostBy.clear();
    _status = E2EEStatus::ready;
    co_await _persist();
    co_await _refreshNow(platform);
    co_return formatBase32(recoverySecret);
}

// activate takes the returned challenge id and sends it as reset_challenge, next to the code.
QCoro::Task<std::pair<QString, QString>> E2EEService::startReset(QString password) {
    const Json body = {{"password", toStdString(password)}};
    const Json answer = co_await _client.post(QStringLiteral("/api/e2ee/identity/reset"), body);
    const JsonFields fields(answer, "reset");
    co_return std::pair{fields.text("challenge_id"), fields.text("method")};
}

// Changes nothing locally: _published keeps listing the device until the state is next read.
QCoro::Task<> E2EEService::revoke(E2EEDevice device) {
    co_await _client.delete_(QStringLiteral("/api/e2ee/devices/%1").arg(device.id));
}

// This device is left out by the service's current flag and also by the stored id, so either one
// is enough.
QList<E2EEDevice> E2EEService::pendingDevices() const {
    QList<E2EEDevice> waiting;
    for (const auto &device : _published.devices) {
        if (!device.isSigned && !device.revoked && !device.current && device.id != _keys.deviceId)
            waiting.append(device);
    }
    return waiting;
}

// Empty once the device holds the account's secrets, as both _take and activation drop the code.
std::optional<QString> E2EEService::pairCode() const {
    return _keys.pairingCode ? std::optional(formatBase32(*_keys.pairingCode)) : std::nullopt;
}

// deviceAgreement stands for the whole set: the two key pairs and the pairing code are created
// together, because the pair tag binds them. They are saved before a caller sends the public
// halves, so a registered key is already on record here.
QCoro::Task<> E2EEService::_ensureDeviceKeys() {
    if (_keys.deviceAgreement)
        co_return;
    _keys.deviceAgreement = AgreementKey::generate();
    _keys.deviceSigning = SigningKey::generate();
    _keys.pairingCode = secureRandomBytes(pairCodeSize);
    _keys.deviceId.reset();
    co_await _persist();
}

// Sealing to encPub needs no secret, so a bundle that opens says nothing about who made it. Its
// identity must therefore be proven before _take installs anything.
void E2EEService::_openBundle(const QByteArray &bundle, const std::optional<QByteArray> &identityTag) {
    const auto encPub = _keys.deviceAgreement.value().publicKey();
    const auto userId = myId.value();
    const Json secrets = parseJson(hpkeOpen(*_keys.deviceAgreement, bundleInfo(userId, encPub), bundle));
    const auto identityPub = identityOf(secrets);

    // A held identity is decisive: the remembered account key is consulted only without one, and
    // the pairing proof below is then skipped as well.
    bool proven = _keys.identity ? _keys.identity->publicKey() == identityPub
                                 : _keys.accountKey && *_keys.accountKey == identityPub;
    // The tag shows that the sealer knew this device's pairing code. It can also admit an identity
    // other than the remembered one, for example after the account was reset.
    if (!proven && !_keys.identity && _keys.pairingCode) {
        const auto signPub = _keys.deviceSigning.value().publicKey();
        const auto key = pairKey(*_keys.pairingCode, userId, encPub, signPub);
        proven = sameTag(identityTag, pairIdentityTag(key, userId, encPub, identityPub));
    }
    // Refused without an exception: the secrets are dropped, and the refresh goes on with the keys
    // already held.
    if (!proven) {
        qCWarning(lcCrypto) << "paquet de clés sans preuve qu'il est de ce compte : refusé";
        _unproven = true;
        return;
    }
    _take(secrets, identityPub);
}

// Installs secrets without checking them; callers must have proven identityPub first.
void E2EEService::_take(const Json &secrets, const QByteArray &identityPub) {
    // User keys are looked up by generation alone, so those of another identity must not stay
    // beside the new ones.
    if (_keys.accountKey && *_keys.accountKey != identityPub)
        _keys.userKeys.clear();
    _keys.setSecrets(secrets);
    _keys.accountKey = identityPub;
    _keys.pairingCode.reset();
    _unproven = false;
    if (myId)
        _peerCache.remove(*myId);
}

std::optional<QByteArray> E2EEService::_signedRecoveryKey() const {
    const auto &recoveryPub = _published.recoveryPub;
    const auto &recoverySig = _published.recoverySig;
    if (!_keys.identity || !myId || !recoveryPub || !recoverySig ||
        !verifySignature(_keys.identity->publicKey(), recoverySigInput(*myId, *recoveryPub), *recoverySig))
        return std::nullopt;
    return recoveryPub;
}

// Rebuilds _unsignedDevices on each call with the devices that are marked signed but whose
// signature does not verify under the held identity. Unsigned and revoked devices land in neither
// list.
QList<E2EEDevice> E2EEService::_signedDevices() {
    QList<E2EEDevice> accepted;
    _unsignedDevices.clear();
    for (const auto &device : _published.devices) {
        if (!device.isSigned || device.revoked)
            continue;
        const bool verifies =
            _keys.identity && myId &&
            verifySignature(_keys.identity->publicKey(), deviceSigInput(*myId, device.encPub, device.signPub),
                            *device.signature);
        if (verifies)
            accepted.append(device);
        else
            _unsignedDevices.insert(device.id);
    }
    return accepted;
}

// Works on a copy of the queue, because addWraps erases from pendingWraps while it goes through
// the list.
QCoro::Task<> E2EEService::_openRawWraps() {
    if (_keys.pendingWraps.empty())
        co_return;
    // The wraps stay queued (and saved) until addWraps has opened them.
    QList<Json> wraps(_keys.pendingWraps.begin(), _keys.pendingWraps.end());
    co_await addWraps(std::move(wraps));
}
