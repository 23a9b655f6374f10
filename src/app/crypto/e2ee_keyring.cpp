/*
 * Keeps the device's key material searchable and turns part of it into JSON and back. The lookups
 * return pointers into the keyring's own containers, or nullptr when nothing matches, so a caller
 * must not hold one across a change to the keyring. Secrets go out through secretsJson and come
 * back through setSecrets, which shares its identity parsing with identityOf so that both apply
 * the same check to the seed.
 */
#include "crypto/e2ee_keyring.h"

#include "api/json_read.h"
#include "crypto/base64_text.h"

#include <algorithm>

namespace {

// The length is checked before the key is derived, so a seed of 31 or 33 bytes fails as a format
// error on its field.
SigningKey identityFrom(const JsonFields &secrets) {
    const auto seed = secrets.base64("identity_seed");
    if (seed.size() != SigningKey::seedSize)
        secrets.fail("identity_seed", "must be 32 bytes");
    return SigningKey::fromSeed(seed);
}

} // namespace

const AgreementKey *E2EEKeyring::userKey(qint64 generation) const {
    const auto found = std::ranges::find(userKeys, generation, &UserKey::generation);
    return found == userKeys.end() ? nullptr : &found->key;
}

qint64 E2EEKeyring::maxGeneration() const {
    qint64 largest = 0;
    for (const auto &userKey : userKeys)
        largest = std::max(largest, userKey.generation);
    return largest;
}

const QByteArray *E2EEKeyring::conversationKey(qint64 conversationId, qint64 epoch) const {
    const auto conversation = conversationKeys.find(conversationId);
    if (conversation == conversationKeys.end())
        return nullptr;
    const auto key = conversation->second.find(epoch);
    return key == conversation->second.end() ? nullptr : &key->second;
}

Json E2EEKeyring::secretsJson() const {
    Json keys = Json::array();
    for (const auto &userKey : userKeys)
        keys.push_back({{"generation", userKey.generation}, {"private", toBase64(userKey.key.privateKey()).toStdString()}});
    // value() throws std::bad_optional_access when no identity is held, so callers must check that
    // first.
    return {{"identity_seed", toBase64(identity.value().seed()).toStdString()}, {"user_keys", std::move(keys)}};
}

void E2EEKeyring::setSecrets(const Json &secrets) {
    const JsonFields fields(secrets, "secrets");
    // Changes are applied as the document is read: if the second user key is malformed, the new
    // identity and the first user key are already in place when the exception leaves.
    identity = identityFrom(fields);
    for (const Json &entry : fields.list("user_keys")) {
        const JsonFields keyFields(entry, "user_key");
        const auto generation = keyFields.strictInt("generation");
        const auto privateKey = keyFields.base64("private");
        if (privateKey.size() != AgreementKey::keySize)
            keyFields.fail("private", "must be 32 bytes");
        auto key = AgreementKey::fromPrivate(privateKey);
        // With generations 1 and 2 held, a document naming 2 and 3 overwrites 2 in place, appends
        // 3 and leaves 1 alone, so each generation appears once.
        const auto held = std::ranges::find(userKeys, generation, &UserKey::generation);
        if (held == userKeys.end())
            userKeys.push_back(UserKey{generation, std::move(key)});
        else
            held->key = std::move(key);
    }
}

Json E2EEKeyring::marksJson() const {
    Json json = Json::object();
    for (const auto &[userId, mark] : marks)
        json[std::to_string(userId)] = mark.toJson();
    return json;
}

QByteArray identityOf(const Json &secrets) { return identityFrom(JsonFields(secrets, "secrets")).publicKey(); }
