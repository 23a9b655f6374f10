#pragma once

#include "api/json.h"
#include "crypto/e2ee_keyring.h"
#include "crypto/e2ee_records.h"
#include "crypto/peer_keys.h"
#include "crypto/serial_chain.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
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
// messages (e2ee_conversation_keys.cpp), call signing (e2ee_call_signing.cpp).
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
    // Peers whose identity key changed and who were neither acknowledged nor verified since.
    const std::set<qint64> &changed() const { return _keys.changed; }
    // When each peer's identity key was seen to change (ms since the epoch), the last 20.
    const std::map<qint64, QList<qint64>> &keyChanges() const { return _keys.keyChanges; }

    // Loads the saved state. A document that is not ours is ignored; a
    // malformed one fails, keeping what was read before the fault.
    QCoro::Task<> restore();
    // Forgets everything but `myId`; writes nothing (the owner wiped the store).
    void reset();

    // Peer keys.

    // The accepted keys of those of the users that have any, fetched unless
    // fetched within the last 10 minutes (always when fresh).
    QCoro::Task<std::map<qint64, PeerKeys>> peers(QList<qint64> userIds, bool fresh = false);
    // The user's keys fetched afresh, judged, with the safety number.
    QCoro::Task<PeerCheck> checkPeer(qint64 userId);
    // Whether the user's pinned key is the one the user verified.
    bool isVerified(qint64 userId) const;

    // Conversation keys and messages.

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
    // The decrypted payload, or none while its key is missing. Fails with
    // KeysReplacedException when the key can never come, and with
    // CryptoFormatException when the message is not authentic or malformed.
    QCoro::Task<std::optional<Json>> open(Message message);

private:
    friend class E2EECallSigner;
    using EpochKey = std::pair<qint64, qint64>;  // conversation id, epoch

    // State and persistence.
    QCoro::Task<> _persist();
    // A write that nobody waits for; its failure is logged by the chain.
    void _persistLater();
    Json _stateJson() const;
    bool _ready() const;
    void _changed() const;

    // Peer keys.
    std::optional<PeerKeys> _checkPeer(PeerKeys published);
    QCoro::Task<std::optional<QByteArray>> _deviceSignPub(qint64 userId, qint64 deviceId);
    bool _verifiedIs(qint64 userId, const QString &keyText) const;
    bool _isFormerDevice(qint64 userId, qint64 deviceId) const;

    // Conversation keys.
    QCoro::Task<bool> _openWrap(Json wrap);
    bool _onlyForReplacedKeys(const Json &wraps) const;
    QCoro::Task<std::optional<qint64>> _signedByFormerDevice(Json wraps);
    Json _openSealed(const Message &message, const QByteArray &key, const QByteArray &signerKey) const;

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

    PeerKeyCache _peerCache;
    // Epochs whose wraps were fetched once, and epochs known to be lost (by whom).
    std::set<EpochKey> _fetched;
    std::map<EpochKey, std::optional<qint64>> _lostBy;
};
