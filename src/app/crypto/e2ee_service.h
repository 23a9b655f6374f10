#pragma once

#include "api/detached.h"
#include "api/json_fwd.h"
#include "crypto/e2ee_keyring.h"
#include "crypto/e2ee_me.h"
#include "crypto/e2ee_records.h"
#include "crypto/peer_keys.h"
#include "crypto/serial_chain.h"
#include "crypto/verified_marks.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

class ApiClient;
class Clock;
struct Conversation;
struct Message;

// The one stateful holder of end-to-end key material on this device: its own
// keys and registration, the account's keys once it holds them, the peers'
// keys pinned on first sight, the conversation keys by epoch, and the
// account's encryption status. Saved in the local store through the owner's
// load and persist callbacks; reset, never replaced, at sign-out.
//
// Operations live in one file per concern: state and persistence
// (e2ee_service.cpp), peer keys (e2ee_peers.cpp), conversation keys and
// messages (e2ee_conversation_keys.cpp), call signing (e2ee_call_signing.cpp),
// account and device keys (e2ee_account_keys.cpp), user-key rotation
// (e2ee_user_key_rotation.cpp), verification marks (e2ee_verified_marks.cpp),
// device approval, recovery and passkey unlock (e2ee_device_approval.cpp).
class E2EEService {
public:
    // Yields the saved state document, or null while no local store is open.
    using Load = std::function<QCoro::Task<Json>()>;
    // Writes the state document; completes when it is written, fails when the write fails.
    using Persist = std::function<QCoro::Task<>(Json)>;

    E2EEService(ApiClient &client, Load load, Persist persist);
    E2EEService(ApiClient &client, Load load, Persist persist, Clock &clock);
    E2EEService(const E2EEService &) = delete;
    E2EEService &operator=(const E2EEService &) = delete;

    // The signed-in user's id; set by the owner at session start, before restore.
    std::optional<qint64> myId;
    // Called when new conversation keys were opened, so that messages waiting
    // for a key are tried again.
    std::function<void()> onReopen;
    // Called after every change that screens show.
    std::function<void()> onChange;

    E2EEStatus status() const { return _status; }
    std::optional<qint64> deviceId() const { return _keys.deviceId; }
    // The account's devices as the service last listed them.
    const QList<E2EEDevice> &devices() const { return _published.devices; }
    // The passkey wraps that the service last listed.
    const QList<PasskeyWrap> &passkeys() const { return _published.passkeys; }
    // Warnings of the encryption screens: the published recovery key is not
    // signed by the account; it carries no recovery tag (an older key); key
    // material was refused for lack of proof that it is the account's.
    bool recoveryRejected() const { return _recoveryRejected; }
    bool recoveryOld() const { return _recoveryOld; }
    bool unproven() const { return _unproven; }
    // The account's identity key is no longer the one this device accepted.
    bool keysReplaced() const { return _keys.replaced; }
    // Devices listed as approved whose approval signature does not verify.
    const std::set<qint64> &unsignedDevices() const { return _unsignedDevices; }
    // Peers whose identity key changed and who were neither acknowledged nor verified since.
    const std::set<qint64> &changed() const { return _keys.changed; }
    // When each peer's identity key was seen to change (ms since the epoch), the last 20.
    const std::map<qint64, QList<qint64>> &keyChanges() const { return _keys.keyChanges; }

    // Loads the saved state. A document that is not ours is ignored; a
    // malformed one fails, keeping what was read before the fault.
    QCoro::Task<> restore();
    // Forgets everything but `myId`; writes nothing (the owner wiped the store).
    void reset();
    // Completes once the service's unawaited tasks and every state write
    // started so far have ended; the owner awaits it before destroying the service.
    QCoro::Task<> settle();

    // Peer keys.

    // The accepted keys of those of the users that have any, fetched unless
    // fetched within the last 10 minutes (always when fresh).
    QCoro::Task<std::map<qint64, PeerKeys>> peers(QList<qint64> userIds, bool fresh = false);
    // The user's keys fetched afresh, judged, with the safety number.
    QCoro::Task<PeerCheck> checkPeer(qint64 userId);
    // Whether the user's pinned key is the one the user verified.
    bool isVerified(qint64 userId) const;

    // Conversation keys and messages.

    // Whether the key of that conversation's epoch is held.
    bool hasConversationKey(qint64 conversationId, qint64 epoch) const {
        return _keys.conversationKey(conversationId, epoch) != nullptr;
    }
    // Fails with ApiException 403 "device_not_approved" unless this device is
    // ready, or 409 "member_without_keys" when a conversation that is not yet
    // end-to-end has an active member without an accepted user key.
    QCoro::Task<> checkCanSend(Conversation conversation);
    // Makes the conversation's next epoch, wrapped for every active member;
    // answers the service's updated conversation.
    QCoro::Task<Json> newEpoch(Conversation conversation);
    // Opens or queues the wraps; true when at least one new key was opened.
    QCoro::Task<bool> addWraps(QList<Json> wraps);
    // The envelope of the payload sealed under the conversation's current epoch.
    // Fails with ApiException 409 "key_rotation_needed" without its key.
    Json seal(const Conversation &conversation, const Json &payload, const QString &clientId, const QString &kind,
              qint64 version = 0) const;
    // The decrypted payload, or none while its key is missing: `openingKeys`
    // then `openSealed` on the calling thread. Fails with
    // KeysReplacedException when the key can never come, and with
    // CryptoFormatException when the message is not authentic or malformed.
    // A migrated message whose content has the wrong types fails with the
    // std::invalid_argument of legacyHash: not a format error, so the owner
    // leaves the message pending.
    QCoro::Task<std::optional<Json>> open(Message message);
    // What opening a sealed message takes from the service: the key of its
    // epoch and the signing key of the device that sealed it.
    struct OpeningKeys {
        QByteArray key;
        QByteArray signerKey;
    };
    // The first half of `open`, on the event loop: fetches and judges what is
    // missing; none while the conversation key is missing. Fails as `open`
    // does when the key can never come or the sealing device is unknown.
    QCoro::Task<std::optional<OpeningKeys>> openingKeys(Message message);
    // What `openingKeys` answers at once when both keys are held, without a
    // task; none when only `openingKeys` can tell.
    std::optional<OpeningKeys> heldOpeningKeys(const Message &message) const;
    // The second half of `open`: the signature check and decryption. Pure
    // work on the message and the keys, safe on any thread; fails as `open`
    // does when the message is not authentic or malformed.
    static Json openSealed(const Message &message, const OpeningKeys &keys);

    // Account and device keys.

    // Reconciles this device with what the service publishes: registers it
    // when needed, opens a key bundle that waits for it, recomputes the
    // warnings and the status. `platform` is this device's platform text.
    // Refreshes, activation, recovery and passkey unlock run one at a time:
    // a refresh overlapping another or a recovery would register this device
    // again or publish a stale status, dropping the keys just obtained.
    QCoro::Task<> refresh(QString platform);
    // Creates the account's identity, user key and recovery key with this
    // device approved by them (for a reset: the next user-key generation, with
    // the challenge and the code that the service sent); answers the new
    // recovery key as text. The previous keys stay when the service refuses.
    QCoro::Task<QString> activate(QString platform, bool reset = false, std::optional<QString> challengeId = {},
                                  std::optional<QString> code = {});
    // Asks the service for a reset challenge: (challenge id, method).
    QCoro::Task<std::pair<QString, QString>> startReset(QString password);
    // Asks the service to remove one of the account's devices.
    QCoro::Task<> revoke(E2EEDevice device);
    // The devices that wait for approval: not signed, not revoked, not this one.
    QList<E2EEDevice> pendingDevices() const;
    // This device's pairing code while it waits for approval, grouped for reading.
    std::optional<QString> pairCode() const;

    // Verification marks.

    // Marks the user's pinned key verified (on) or withdraws the mark; saved,
    // then synchronised with the account's other devices.
    QCoro::Task<> markVerified(qint64 userId, bool on);
    // Accepts a peer's changed key; a verification of the old key is withdrawn.
    QCoro::Task<> acknowledgeChange(qint64 userId);
    // Synchronises the marks with the service after the runs before it; never fails.
    QCoro::Task<> syncVerified();
    // The verification marks keyed by user id.
    const VerifiedMarks &marks() const { return _keys.marks; }

    // Device approval, recovery and passkey unlock.

    // Approves a waiting device of the account with the pairing code that it
    // shows. Fails with WrongPairCodeException, or E2EEStateException when
    // this device may not approve.
    QCoro::Task<> approve(E2EEDevice device, QString code);
    // Replaces the recovery key; answers the new one as text.
    QCoro::Task<QString> newRecoveryKey(QString password);
    // Takes the account's secrets from the backup that the recovery key opens;
    // false when the key does not parse or does not open the backup. Fails with
    // UnprovenKeysException when the backup is not proven to be the account's.
    QCoro::Task<bool> recover(QString recoveryKey, QString platform);
    // Takes the account's secrets from a passkey backup opened with the
    // passkey's PRF output; false when it does not open.
    QCoro::Task<bool> unlockWithPasskey(QByteArray credentialId, QByteArray prfSecret, QByteArray sealedBackup,
                                        std::optional<QByteArray> identityTag, QString platform);
    // The wrap that a new passkey registers so that it can unlock the keys:
    // {"wrap_pub", "wrap_sig", "backup", "identity_tag", "generation"}.
    Json passkeyWrap(const QByteArray &credentialId, const QByteArray &prfSecret) const;

private:
    friend class E2EECallSigner;
    using EpochKey = std::pair<qint64, qint64>;  // conversation id, epoch

    // Base64 text of bytes, as the service's JSON carries them.
    static Json _e64(QByteArrayView bytes);
    QCoro::Task<> _refreshNow(QString platform);
    QCoro::Task<QString> _activateNow(QString platform, bool reset, std::optional<QString> challengeId,
                                      std::optional<QString> code);
    QCoro::Task<bool> _recoverNow(QString recoveryKey, QString platform);
    QCoro::Task<bool> _unlockWithPasskeyNow(QByteArray credentialId, QByteArray prfSecret, QByteArray sealedBackup,
                                            std::optional<QByteArray> identityTag, QString platform);

    // State and persistence.
    QCoro::Task<> _persist();
    // A write that nobody waits for; its failure is logged by the chain.
    void _persistLater();
    Json _stateJson() const;
    bool _ready() const;
    void _changed() const;

    // Peer keys.
    std::optional<PeerKeys> _checkPeer(const Json &published);
    QCoro::Task<std::optional<QByteArray>> _deviceSignPub(qint64 userId, qint64 deviceId);
    // The device's signing key when the cache holds it.
    const QByteArray *_cachedDeviceSignPub(qint64 userId, qint64 deviceId) const;
    bool _verifiedIs(qint64 userId, const QString &keyText) const;
    bool _isFormerDevice(qint64 userId, qint64 deviceId) const;

    // Conversation keys.
    QCoro::Task<bool> _openWrap(Json wrap);
    bool _onlyForReplacedKeys(const Json &wraps) const;
    QCoro::Task<std::optional<qint64>> _signedByFormerDevice(Json wraps);

    // Account and device keys.
    void _readMe(const E2EEMe &me) { _published = me.published; }
    QCoro::Task<> _ensureDeviceKeys();
    void _openBundle(const QByteArray &bundle, const std::optional<QByteArray> &identityTag);
    void _take(const Json &secrets, const QByteArray &identityPub);
    std::optional<QByteArray> _signedRecoveryKey() const;
    QList<E2EEDevice> _signedDevices();
    QCoro::Task<> _openRawWraps();
    QCoro::Task<> _rotateUserKey();
    QCoro::Task<> _newUserKey();
    void _dropUnknownKeys();
    // Starts a rotation that nobody waits for; its failure is logged.
    void _rotateUserKeyLater();

    // Verification marks.
    void _mark(qint64 userId, const std::optional<QString> &keyText, bool on);
    QCoro::Task<> _syncVerified();
    std::optional<VerifiedMarks> _openMarks(const QByteArray &key, const QByteArray &aad,
                                            const QByteArray &sealed) const;
    bool _mergeMarks(const VerifiedMarks &remote) { return mergeVerifiedMarks(_keys.marks, remote); }
    QCoro::Task<> _checkMarks();

    // Device approval and recovery.
    using ProofCheck = std::function<bool(const QByteArray &identityPub)>;
    QCoro::Task<> _approve(E2EEDevice device, SigningKey identity, QByteArray secrets,
                           std::optional<QByteArray> identityTag = {});
    QCoro::Task<> _adopt(QByteArray secrets, QString platform, ProofCheck proven);

    // Call signing.
    QCoro::Task<Json> _signCall(QString callId, QString type, Json payload);
    QCoro::Task<Json> _signGroupCall(QString callId, qint64 toUserId, QString type, Json payload);
    QCoro::Task<bool> _verifyCall(qint64 fromUserId, QString callId, QString type, Json payload);
    QCoro::Task<bool> _verifyGroupCall(qint64 fromUserId, QString callId, QString type, Json payload);
    QCoro::Task<bool> _verifySigned(qint64 fromUserId, QByteArray input, Json payload);

    ApiClient &_client;
    Load _load;
    Persist _persistState;
    Clock &_clock;

    E2EEStatus _status = E2EEStatus::unknown;
    E2EEKeyring _keys;
    SerialChain _writes;
    SerialChain _keyTurns;
    // Work that nobody awaits (queued wraps, user-key rotation); `settle` waits for it.
    DetachedTasks _tasks;

    // What the service last published, and the warnings drawn from it.
    E2EEPublished _published;
    bool _recoveryRejected = false;
    bool _recoveryOld = false;
    bool _unproven = false;
    std::set<qint64> _unsignedDevices;
    // User-key rotation runs one at a time; a request during a run makes one more run.
    bool _rotationRunning = false;
    bool _rotationAgain = false;
    SerialChain _marksSync;
    // Expires with the service: a sync that resumes after the service is gone
    // (its network client answers while being torn down) stops there.
    std::shared_ptr<const bool> _lifetime = std::make_shared<const bool>(true);

    PeerKeyCache _peerCache;
    // Epochs whose wraps were fetched once, and epochs known to be lost (by whom).
    std::set<EpochKey> _fetched;
    std::map<EpochKey, std::optional<qint64>> _lostBy;
};
