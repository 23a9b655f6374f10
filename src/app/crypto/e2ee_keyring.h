#pragma once

#include "api/json_fwd.h"
#include "crypto/e2ee_records.h"
#include "crypto/key_pairs.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

// One of the account's X25519 user keys.
struct UserKey {
    qint64 generation = 0;
    AgreementKey key;
};

// Everything of the encryption service that is saved in the local store: this
// device's keys, the account's keys once the device holds them, the
// conversation keys by epoch and the peers' pinned keys, marks and changes.
// A plain value; `E2EEKeyring{}` is the state after sign-out.
struct E2EEKeyring {
    // This device.
    std::optional<AgreementKey> deviceAgreement;
    std::optional<SigningKey> deviceSigning;
    std::optional<qint64> deviceId;
    std::optional<QByteArray> pairingCode;  // 10 bytes while the device waits for approval

    // The account.
    std::optional<QByteArray> accountKey;  // the identity public key this device last accepted
    bool replaced = false;
    std::optional<SigningKey> identity;
    std::vector<UserKey> userKeys;  // in the order in which they were added

    // Conversations: conversation id -> epoch -> 32-byte key.
    std::map<qint64, std::map<qint64, QByteArray>> conversationKeys;
    // Wraps that could not be opened yet, as they were received.
    std::vector<Json> pendingWraps;

    // Peers.
    std::map<qint64, QString> pinned;  // user id -> Base64 identity key
    std::map<qint64, VerifiedMark> marks;
    qint64 marksVersion = 0;
    bool marksDirty = false;
    std::set<qint64> changed;
    std::map<qint64, QList<qint64>> keyChanges;  // user id -> times in ms since the epoch

    const AgreementKey *userKey(qint64 generation) const;
    // The largest generation among the user keys, 0 when none.
    qint64 maxGeneration() const;
    const QByteArray *conversationKey(qint64 conversationId, qint64 epoch) const;

    // The secrets document: {"identity_seed", "user_keys": [{"generation", "private"}]}.
    // Requires the identity key.
    Json secretsJson() const;
    // Sets the identity key from a secrets document and adds or overwrites one
    // user key per entry; user keys that it does not name are kept. Throws
    // FormatException for a malformed document.
    void setSecrets(const Json &secrets);
    // The verification marks keyed by user id.
    Json marksJson() const;
};

// The identity public key of a secrets document.
QByteArray identityOf(const Json &secrets);
