/*
 * Turns a published key object into PeerKeys in two steps and caches the result by user id.
 * readPeerIdentity takes the identity key first; addSignedPeerKeys then checks every other key
 * against it, so it needs the same object and the keys filled by the first step. The cache keeps
 * one entry per user and leaves it to the caller to ask whether that entry is still fresh.
 */
#include "crypto/peer_keys.h"

#include "api/json_read.h"
#include "crypto/key_pairs.h"
#include "crypto/signed_inputs.h"

PeerKeys readPeerIdentity(const Json &published) {
    const JsonFields fields(published, "PeerKeys");
    PeerKeys keys{.userId = fields.strictInt("user_id"), .identity = fields.base64("identity_pub")};
    if (keys.identity.size() != SigningKey::publicKeySize)
        fields.fail("identity_pub", "must be 32 bytes");
    return keys;
}

void addSignedPeerKeys(const Json &published, PeerKeys &keys) {
    const JsonFields fields(published, "PeerKeys");
    if (const Json *userKey = fields.optionalObject("user_key")) {
        const JsonFields keyFields(*userKey, "PeerKeys.user_key");
        const auto generation = keyFields.strictInt("generation");
        const auto publicKey = keyFields.base64("public_key");
        const auto signature = keyFields.base64("signature");
        // The signature covers user id, generation and key together, so the two fields are set
        // together or both stay empty.
        if (verifySignature(keys.identity, userKeySigInput(keys.userId, generation, publicKey), signature)) {
            keys.generation = generation;
            keys.userKey = publicKey;
        } else {
            ++keys.invalidSignatures;
        }
    }

    for (const Json &device : fields.list("devices")) {
        const JsonFields deviceFields(device, "PeerKeys.device");
        const auto id = deviceFields.strictInt("id");
        const auto encPub = deviceFields.base64("enc_pub");
        const auto signPub = deviceFields.base64("sign_pub");
        const auto signature = deviceFields.optionalBase64("signature");
        if (!signature)
            continue;
        if (verifySignature(keys.identity, deviceSigInput(keys.userId, encPub, signPub), *signature)) {
            keys.devices[id] = signPub;
        } else {
            // The id is kept although the key is not, so a device that once counted can be told
            // from an unknown one.
            keys.formerDevices.insert(id);
            ++keys.invalidSignatures;
        }
    }
}

// Ignores age. The pointer stays valid until the entry is removed or the cache cleared; storing
// the same user again changes the keys behind it.
const PeerKeys *PeerKeyCache::find(qint64 userId) const {
    const auto found = _entries.find(userId);
    return found == _entries.end() ? nullptr : &found->second.keys;
}

bool PeerKeyCache::fresh(qint64 userId, std::int64_t nowMs) const {
    const auto found = _entries.find(userId);
    // Keys fetched at 1000 are fresh at 600999 and stale at 601000.
    return found != _entries.end() && nowMs - found->second.fetchedMs < lifetimeMs;
}

void PeerKeyCache::store(PeerKeys keys, std::int64_t fetchedMs) {
    const auto userId = keys.userId;
    _entries.insert_or_assign(userId, Entry{std::move(keys), fetchedMs});
}
