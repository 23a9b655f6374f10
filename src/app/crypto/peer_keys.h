#pragma once

#include "api/json_fwd.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>

// A peer's keys as this device accepted them: only what the peer's identity
// key signed.
struct PeerKeys {
    qint64 userId = 0;
    QByteArray identity;  // Ed25519 identity public key, as published
    // The current X25519 user key and its generation; none when none was
    // published or its signature did not verify.
    std::optional<qint64> generation;
    std::optional<QByteArray> userKey;
    std::map<qint64, QByteArray> devices;  // device id -> Ed25519 key; the only devices that may sign for the peer
    std::set<qint64> formerDevices;        // devices approved under an identity key the peer has since replaced
    int invalidSignatures = 0;
    bool firstSeen = false;  // no identity key was pinned when these keys were fetched
};

enum class PeerCheckResult { ok, firstSeen, changed, invalid, noKeys };

struct PeerCheck {
    PeerCheckResult result = PeerCheckResult::noKeys;
    std::optional<QString> safetyNumber;
};

// The user id and identity key of one object of the service's peer-key list,
// nothing else yet. Throws FormatException without an identity key of 32 bytes.
PeerKeys readPeerIdentity(const Json &published);

// Adds to keys (read by readPeerIdentity from the same object) the user key
// and devices that its identity key signed: a user key or device whose
// signature fails is withheld and counted invalid (devices then become former
// devices); a device without a signature was never approved and is skipped.
// Throws FormatException for a missing device key, or user key or its signature.
void addSignedPeerKeys(const Json &published, PeerKeys &keys);

// Accepted peer keys with the time of their fetch.
class PeerKeyCache {
public:
    static constexpr std::int64_t lifetimeMs = 10 * 60 * 1000;

    const PeerKeys *find(qint64 userId) const;
    // Whether keys are held that were fetched less than 10 minutes before now
    // (monotonic milliseconds).
    bool fresh(qint64 userId, std::int64_t nowMs) const;
    void store(PeerKeys keys, std::int64_t fetchedMs);
    void remove(qint64 userId) { _entries.erase(userId); }
    void clear() { _entries.clear(); }

private:
    struct Entry {
        PeerKeys keys;
        std::int64_t fetchedMs = 0;
    };
    std::map<qint64, Entry> _entries;
};
