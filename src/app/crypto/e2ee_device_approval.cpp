// How a device comes to hold the account's secrets besides creating them:
// approval by another device with the pairing code it shows, the recovery
// key's backup, or a passkey's backup; and the making of a new recovery key.

#include "crypto/e2ee_service.h"

#include "api/api_client.h"
#include "api/json_read.h"
#include "crypto/crockford_base32.h"
#include "crypto/crypto_log.h"
#include "crypto/e2ee_errors.h"
#include "crypto/hpke.h"
#include "crypto/pair_code.h"
#include "crypto/proof_tags.h"
#include "crypto/recovery_key.h"
#include "crypto/same_tag.h"
#include "crypto/signed_inputs.h"

#include <memory>

namespace {

// The secrets document of a backup or bundle that opened.
Json secretsDocument(const QByteArray &secrets) {
    // Text that does not parse and JSON that is no object are reported alike, so callers always
    // receive an object.
    try {
        Json document = parseJson(secrets);
        if (document.is_object())
            return document;
    } catch (const Json::exception &) {
    }
    throw FormatException(QStringLiteral("secrets"), QString(), QStringLiteral("is not a JSON object"));
}

} // namespace

// Checks the code against the listed device before anything is signed or sealed for it.
QCoro::Task<> E2EEService::approve(E2EEDevice device, QString code) {
    if (!_keys.identity || !myId || _status != E2EEStatus::ready)
        throw E2EEStateException("appareil non autorisé");
    // A malformed code and a device without a pair tag give the same error as a wrong code.
    const auto codeBytes = parsePairCode(code);
    if (!codeBytes || !device.pairTag)
        throw WrongPairCodeException();
    const auto userId = *myId;
    const auto key = pairKey(*codeBytes, userId, device.encPub, device.signPub);
    // The tag covers the public keys listed for the device. If they are not the ones it
    // registered, the tag differs and the secrets are not sealed to them.
    if (!sameTag(device.pairTag, pairDeviceTag(key, userId, device.encPub, device.signPub)))
        throw WrongPairCodeException();
    const auto identity = *_keys.identity;
    // The proof for the other direction: the new device's _openBundle recomputes this tag to see
    // that the identity comes from someone who knew its code.
    const auto identityTag = pairIdentityTag(key, userId, device.encPub, identity.publicKey());
    QByteArray secrets = dumpJson(_keys.secretsJson());
    co_await _approve(std::move(device), identity, std::move(secrets), identityTag);
}

// Signs the device's public keys and seals the secrets to it in one request. identityTag is left
// out when a device approves itself in _adopt, where the identity has already been proven.
QCoro::Task<> E2EEService::_approve(E2EEDevice device, SigningKey identity, QByteArray secrets,
                                    std::optional<QByteArray> identityTag) {
    const auto userId = myId.value();
    Json body = {
        {"signature", _e64(identity.sign(deviceSigInput(userId, device.encPub, device.signPub)))},
        {"bundle", _e64(hpkeSeal(device.encPub, bundleInfo(userId, device.encPub), secrets))},
    };
    if (identityTag)
        body["identity_tag"] = _e64(*identityTag);
    co_await _client.post(QStringLiteral("/api/e2ee/devices/%1/approve").arg(device.id), body);
}

// Publishes a new recovery key along with a fresh backup of the current secrets. The secret itself
// is not sent, only returned as text.
QCoro::Task<QString> E2EEService::newRecoveryKey(QString password) {
    if (!_keys.identity || !myId || _status != E2EEStatus::ready)
        throw E2EEStateException("appareil non approuvé");
    const auto userId = *myId;
    const auto identity = *_keys.identity;
    const auto secret = newRecoverySecret();
    const auto recoveryPub = deriveKeyPair(secret).publicKey();
    const auto recoverySig = identity.sign(recoverySigInput(userId, recoveryPub));
    const Json body = {
        {"password", toStdString(password)},
        {"recovery_pub", _e64(recoveryPub)},
        {"recovery_sig", _e64(recoverySig)},
        {"recovery_tag", _e64(recoveryTag(secret, userId, identity.publicKey()))},
        {"backup", _e64(hpkeSeal(recoveryPub, backupInfo(userId), dumpJson(_keys.secretsJson())))},
    };
    const Json answer = co_await _client.put(QStringLiteral("/api/e2ee/recovery"), body);

    // The published copy is updated by hand once the service has accepted, so the recovery
    // warnings clear without another refresh.
    _published.recoveryPub = recoveryPub;
    _published.recoverySig = recoverySig;
    _recoveryOld = _recoveryRejected = false;
    _changed();
    if (isTrue(member(answer, "rotate_user_key")) || _published.rotateUserKey)
        _rotateUserKeyLater();
    co_return formatBase32(secret);
}

// False means that the key is malformed or does not open the backup. A backup that opens but whose
// identity is not proven ends in UnprovenKeysException instead.
QCoro::Task<bool> E2EEService::recover(QString recoveryKey, QString platform) {
    auto recovered = std::make_shared<bool>(false);
    SerialChain::Step step = [this, recovered, recoveryKey, platform]() -> QCoro::Task<> {
        *recovered = co_await _recoverNow(recoveryKey, platform);
    };
    co_await _keyTurns.append(step);
    co_return *recovered;
}

QCoro::Task<bool> E2EEService::_recoverNow(QString recoveryKey, QString platform) {
    const auto secret = parseRecoveryKey(recoveryKey);
    if (!secret)
        co_return false;
    if (!myId)
        throw E2EEStateException("utilisateur inconnu");
    const auto userId = *myId;
    const auto recovery = deriveKeyPair(*secret);
    const Json stored = co_await _client.get(QStringLiteral("/api/e2ee/backup"));
    const JsonFields fields(stored, "backup");
    const auto backup = fields.base64("backup");
    const auto storedTag = fields.optionalBase64("recovery_tag");

    QByteArray secrets;
    try {
        secrets = hpkeOpen(recovery, backupInfo(userId), backup);
    } catch (const std::exception &) {
        co_return false;  // not this key's backup
    }
    // Read from the secret itself, not from the service's answer, so an answer without
    // recovery_tag is still put through the tag check.
    const bool tagged = recoveryHasTag(*secret);
    const auto accountKey = _keys.accountKey;
    // Captures by reference, which holds because this coroutine's frame lasts until the awaited
    // _adopt has finished.
    ProofCheck proven = [&](const QByteArray &identityPub) {
        if (tagged)
            return sameTag(storedTag, recoveryTag(*secret, userId, identityPub));
        // An older key carries no tag: trust only what this device already knew.
        return !accountKey || *accountKey == identityPub;
    };
    co_await _adopt(secrets, platform, std::move(proven));
    co_return true;
}

QCoro::Task<bool> E2EEService::unlockWithPasskey(QByteArray credentialId, QByteArray prfSecret,
                                                 QByteArray sealedBackup, std::optional<QByteArray> identityTag,
                                                 QString platform) {
    auto unlocked = std::make_shared<bool>(false);
    // Copies the arguments into the closure, as the step may run only after earlier ones in the
    // chain.
    SerialChain::Step step = [=, this]() -> QCoro::Task<> {
        *unlocked = co_await _unlockWithPasskeyNow(credentialId, prfSecret, sealedBackup, identityTag, platform);
    };
    co_await _keyTurns.append(step);
    co_return *unlocked;
}

QCoro::Task<bool> E2EEService::_unlockWithPasskeyNow(QByteArray credentialId, QByteArray prfSecret,
                                                     QByteArray sealedBackup, std::optional<QByteArray> identityTag,
                                                     QString platform) {
    if (!myId)
        co_return false;
    const auto userId = *myId;
    QByteArray secrets;
    try {
        // The info string includes the credential id, so a backup made for one passkey does not
        // open under another.
        secrets = hpkeOpen(deriveKeyPair(prfSecret), passkeyBackupInfo(userId, credentialId), sealedBackup);
    } catch (const std::exception &) {
        co_return false;
    }
    // The tag is keyed with the passkey's secret, so it can be checked on a device that has never
    // seen the account's identity.
    ProofCheck proven = [&](const QByteArray &identityPub) {
        return sameTag(identityTag, passkeyTag(prfSecret, userId, credentialId, identityPub));
    };
    co_await _adopt(secrets, platform, std::move(proven));
    co_return true;
}

// Builds what _unlockWithPasskeyNow later opens, so the info string and the tag must take the same
// inputs in both. Sends nothing itself, and the result contains only the public half of the key
// derived from prfSecret.
Json E2EEService::passkeyWrap(const QByteArray &credentialId, const QByteArray &prfSecret) const {
    if (!_keys.identity || !myId || _status != E2EEStatus::ready)
        throw E2EEStateException("appareil non approuvé");
    const auto userId = *myId;
    const auto &identity = *_keys.identity;
    const auto wrapPub = deriveKeyPair(prfSecret).publicKey();
    const auto secrets = dumpJson(_keys.secretsJson());
    return {
        {"wrap_pub", _e64(wrapPub)},
        {"wrap_sig", _e64(identity.sign(passkeySigInput(userId, credentialId, wrapPub)))},
        {"backup", _e64(hpkeSeal(wrapPub, passkeyBackupInfo(userId, credentialId), secrets))},
        {"identity_tag", _e64(passkeyTag(prfSecret, userId, credentialId, identity.publicKey()))},
        {"generation", _keys.maxGeneration()},
    };
}

// The common end of recovery key and passkey: prove the identity, let this device approve itself,
// install the secrets, refresh. If a step before _take fails, the secrets are not installed.
QCoro::Task<> E2EEService::_adopt(QByteArray secrets, QString platform, ProofCheck proven) {
    const Json document = secretsDocument(secrets);
    const auto identityPub = identityOf(document);
    if (!proven(identityPub)) {
        _unproven = true;
        _changed();
        throw UnprovenKeysException();
    }
    co_await _ensureDeviceKeys();
    const auto *current = _published.currentDevice();
    // The device must already be registered by an earlier refresh, since approval needs the id the
    // service gave it.
    if (!current)
        throw E2EEStateException("appareil non déclaré");
    // The secrets are about to be sealed to the listed key, so both listed keys must be this
    // device's own. Pairs newly made by _ensureDeviceKeys are not listed yet and stop here too.
    if (current->encPub != _keys.deviceAgreement->publicKey() || current->signPub != _keys.deviceSigning->publicKey())
        throw E2EEStateException("clés de l'appareil remplacées par le serveur");

    // A temporary keyring supplies the identity that signs the approval, while _keys stays
    // untouched until the service has accepted it.
    E2EEKeyring adopted;
    adopted.setSecrets(document);
    co_await _approve(*current, *adopted.identity, secrets);  // the device approves itself
    // Done before the refresh, so that it finds an identity to compare with the published one.
    _take(document, identityPub);
    co_await _refreshNow(platform);
}
