// Conversation keys by epoch, their wraps, and the sealing and opening of messages.

#include "crypto/e2ee_service.h"

#include "api/api_client.h"
#include "api/conversation.h"
#include "api/json_read.h"
#include "api/message.h"
#include "crypto/base64_text.h"
#include "crypto/crypto_errors.h"
#include "crypto/e2ee_errors.h"
#include "crypto/hpke.h"
#include "crypto/legacy_hash.h"
#include "crypto/message_envelope.h"
#include "crypto/same_tag.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"

#include <algorithm>

namespace {

constexpr qsizetype conversationKeySize = 32;

// Who signed the sealed message: the member who migrated it, else its sender.
qint64 signerOf(const Message &message) {
    // The caller must have checked that e2ee is set. A message without a sender yields 0.
    return message.e2ee->migratedBy.value_or(message.senderId.value_or(0));
}

// Refusals decided on this device use the API's exception type, so callers can handle them like
// those of the service.
ApiException refusal(int status, const char *code) {
    return ApiException(status, QString::fromLatin1(code), QString::fromLatin1(code));
}

QString keysPath(qint64 conversationId) { return QStringLiteral("/api/conversations/%1/keys").arg(conversationId); }

// An integer member of a JSON object, or none.
std::optional<qint64> integerOf(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_number_integer() ? std::optional<qint64>(value->get<qint64>()) : std::nullopt;
}

QList<qint64> activeMemberIds(const Conversation &conversation) {
    QList<qint64> ids;
    for (const Member &member : conversation.activeMembers())
        ids.append(member.userId);
    return ids;
}

} // namespace

// A conversation that is already encrypted passes at once. Otherwise each active member needs a
// published user key, because newEpoch has to wrap the first key for all of them.
QCoro::Task<> E2EEService::checkCanSend(Conversation conversation) {
    if (!_ready())
        throw refusal(403, "device_not_approved");
    if (conversation.e2ee)
        co_return;
    const auto ids = activeMemberIds(conversation);
    const auto found = co_await peers(ids, true);
    for (const auto id : ids) {
        const auto keys = found.find(id);
        if (keys == found.end() || !keys->second.userKey)
            throw refusal(409, "member_without_keys");
    }
}

// Draws a random key for the epoch after the current one (keyEpoch 4 gives 5), wraps it for each
// active member and publishes the wraps. One member without a user key stops it before anything is
// sent.
QCoro::Task<Json> E2EEService::newEpoch(Conversation conversation) {
    if (!_ready())
        throw refusal(403, "device_not_approved");
    const auto ids = activeMemberIds(conversation);
    const auto found = co_await peers(ids, true);
    // Checked again because the state may have changed during the await, and the signing key and
    // device id are dereferenced below.
    if (!_ready())
        throw refusal(403, "device_not_approved");

    const auto epoch = conversation.keyEpoch + 1;
    const auto key = secureRandomBytes(conversationKeySize);
    Json wraps = Json::array();
    for (const auto id : ids) {
        const auto keys = found.find(id);
        if (keys == found.end() || !keys->second.userKey)
            throw refusal(409, "member_without_keys");
        const auto generation = *keys->second.generation;
        // The info string ties the wrap to conversation, epoch, member and generation. _openWrap
        // must rebuild the same four values, or the wrap does not open.
        const auto wrapped = hpkeSeal(*keys->second.userKey, ckInfo(conversation.id, epoch, id, generation), key);
        // Anyone can seal to a public key, so the signature is what shows which device made the
        // wrap.
        const auto signature = _keys.deviceSigning->sign(wrapSigInput(conversation.id, epoch, id, generation, wrapped));
        wraps.push_back({{"user_id", id},
                         {"generation", generation},
                         {"wrapped", toBase64(wrapped).toStdString()},
                         {"signature", toBase64(signature).toStdString()}});
    }
    const Json body = {{"epoch", epoch}, {"device_id", *_keys.deviceId}, {"wraps", std::move(wraps)}};
    const Json answer = co_await _client.post(keysPath(conversation.id), body);
    // Stored only after the service accepted the epoch; a refused request leaves no key here for
    // an epoch that others never received.
    _keys.conversationKeys[conversation.id][epoch] = key;
    co_await _persist();
    co_return answer;
}

// Opens the wraps it can and queues the rest. The result tells whether a new key was gained: a
// wrap whose key was already held does not count, and only a gain triggers onReopen.
QCoro::Task<bool> E2EEService::addWraps(QList<Json> wraps) {
    bool opened = false;
    for (const Json &wrap : wraps) {
        const auto conversationId = integerOf(wrap, "conversation_id");
        const auto epoch = integerOf(wrap, "epoch");
        // Compares optionals, and two absent values are equal, so wraps lacking both numbers share
        // a single place in the queue.
        const auto sameEpoch = [&](const Json &pending) {
            return integerOf(pending, "conversation_id") == conversationId && integerOf(pending, "epoch") == epoch;
        };
        bool held = conversationId && epoch && _keys.conversationKey(*conversationId, *epoch);
        if (!held) {
            held = co_await _openWrap(wrap);
            opened = opened || held;
        }
        if (held) {
            // A queued wrap leaves the saved state only once its key is held.
            std::erase_if(_keys.pendingWraps, sameEpoch);
            continue;
        }
        // One entry per conversation and epoch; the wrap queued first stays.
        if (!std::ranges::any_of(_keys.pendingWraps, sameEpoch))
            _keys.pendingWraps.push_back(wrap);
    }
    // Saved once after the loop and before onReopen, so whatever reopens messages runs after the
    // save.
    co_await _persist();
    if (opened && onReopen)
        onReopen();
    co_return opened;
}

// Checks the creator's signature before opening, and stores the key itself on success. A false
// result means the caller should keep the wrap.
QCoro::Task<bool> E2EEService::_openWrap(Json wrap) {
    const auto generation = integerOf(wrap, "generation");
    // Without the matching user key the wrap cannot open, so the creator's device key is not even
    // looked up.
    if (!generation || !_keys.userKey(*generation) || !myId)
        co_return false;
    bool opened = false;
    try {
        const JsonFields fields(wrap, "wrap");
        const auto conversationId = fields.strictInt("conversation_id");
        const auto epoch = fields.strictInt("epoch");
        const auto wrapped = fields.base64("wrapped");
        const auto signature = fields.base64("signature");
        const auto creator = co_await _deviceSignPub(fields.strictInt("creator_user_id"),
                                                     fields.strictInt("creator_device_id"));
        // Looked up again after the await, during which the keyring may have changed; a pointer
        // taken before it could dangle.
        const auto *userKey = _keys.userKey(*generation);
        if (creator && userKey && myId &&
            verifySignature(*creator, wrapSigInput(conversationId, epoch, *myId, *generation, wrapped), signature)) {
            const auto key = hpkeOpen(*userKey, ckInfo(conversationId, epoch, *myId, *generation), wrapped);
            // A signed wrap may still contain something of another length, which must not be
            // stored as a conversation key.
            if (key.size() == conversationKeySize) {
                _keys.conversationKeys[conversationId][epoch] = key;
                opened = true;
            }
        }
    } catch (const std::exception &) {
        // A wrap that does not open waits in the queue; it is never an error.
    }
    co_return opened;
}

// Works from held keys alone and does not wait. A missing key for the current epoch, or an
// incomplete device, is refused with the same code.
Json E2EEService::seal(const Conversation &conversation, const Json &payload, const QString &clientId,
                       const QString &kind, qint64 version) const {
    const auto *key = _keys.conversationKey(conversation.id, conversation.keyEpoch);
    if (!key || !myId || !_keys.deviceId || !_keys.deviceSigning)
        throw refusal(409, "key_rotation_needed");
    // openSealed rebuilds these bytes from the received message, so client id, kind and version
    // must reach the recipient exactly as given here.
    const auto aad =
        messageAad(conversation.id, conversation.keyEpoch, *myId, *_keys.deviceId, clientId, kind, version);
    const auto sealed = sealMessage(*key, aad, dumpJson(payload));
    // All members share the conversation key, so only the signature shows which device wrote the
    // message.
    const auto signature = _keys.deviceSigning->sign(messageSigInput(aad, sealed));
    return {{"epoch", conversation.keyEpoch},
            {"device_id", *_keys.deviceId},
            {"version", version},
            {"ciphertext", toBase64(sealed).toStdString()},
            {"signature", toBase64(signature).toStdString()}};
}

// No value means that the key is not held yet and the message can wait. KeysReplacedException
// means that the key was judged lost, and other exceptions that the message or a request failed.
QCoro::Task<std::optional<Json>> E2EEService::open(Message message) {
    const auto keys = co_await openingKeys(message);
    if (!keys)
        co_return std::nullopt;
    co_return openSealed(message, *keys);
}

QCoro::Task<std::optional<E2EEService::OpeningKeys>> E2EEService::openingKeys(Message message) {
    if (!message.e2ee)
        throw std::invalid_argument("message sans contenu chiffré");
    const E2EEPayload &payload = *message.e2ee;
    const EpochKey epochKey{message.conversationId, payload.epoch};

    // Each epoch is asked for once. Without an identity it is neither asked for nor marked, so the
    // request can still happen after approval.
    if (!_keys.conversationKey(message.conversationId, payload.epoch) && _keys.identity &&
        !_fetched.contains(epochKey)) {
        // Marked before the await, so that a second message of the same epoch does not send the
        // same request meanwhile.
        _fetched.insert(epochKey);
        const ApiClient::Query query{{QStringLiteral("epoch"), QString::number(payload.epoch)}};
        Json fetched = co_await _client.get(keysPath(message.conversationId), query);
        if (!fetched.is_array())
            fetched = Json::array();
        QList<Json> wraps(fetched.begin(), fetched.end());
        co_await addWraps(std::move(wraps));
        // Decides whether the key is lost or merely late. An entry without a user id means that
        // this account's own keys were replaced; an id names the member whose former device signed
        // the wrap. If neither applies, nothing is recorded.
        if (!_keys.conversationKey(message.conversationId, payload.epoch)) {
            if (_onlyForReplacedKeys(fetched))
                _lostBy[epochKey] = std::nullopt;
            else if (const auto lostBy = co_await _signedByFormerDevice(fetched))
                _lostBy[epochKey] = lostBy;
        }
    }

    const auto *held = _keys.conversationKey(message.conversationId, payload.epoch);
    // A held key takes precedence over _lostBy, so a key that arrives later still opens messages
    // of an epoch once given up.
    if (!held) {
        if (const auto lost = _lostBy.find(epochKey); lost != _lostBy.end())
            throw KeysReplacedException(lost->second);
        co_return std::nullopt;
    }
    // Copied because the keyring may change during the await below, which would invalidate the
    // pointer.
    const QByteArray key = *held;
    const auto signer = signerOf(message);
    const auto signerKey = co_await _deviceSignPub(signer, payload.deviceId);
    if (!signerKey) {
        if (_isFormerDevice(signer, payload.deviceId))
            throw KeysReplacedException(signer);
        throw CryptoFormatException("appareil inconnu");
    }
    co_return OpeningKeys{key, *signerKey};
}

// The counterpart of openingKeys that does not wait: it reads only the keyring and the cached
// device keys. An empty result means that openingKeys has to be tried, not that the message is
// bad.
std::optional<E2EEService::OpeningKeys> E2EEService::heldOpeningKeys(const Message &message) const {
    if (!message.e2ee)
        return std::nullopt;
    const auto *key = _keys.conversationKey(message.conversationId, message.e2ee->epoch);
    const QByteArray *signerKey = key ? _cachedDeviceSignPub(signerOf(message), message.e2ee->deviceId) : nullptr;
    if (!signerKey)
        return std::nullopt;
    return OpeningKeys{*key, *signerKey};
}

// Uses nothing but its arguments. The order is signature, decryption, JSON and, for migrated
// messages, the hash of the old content, so nothing is decrypted unless its signature verifies.
Json E2EEService::openSealed(const Message &message, const OpeningKeys &keys) {
    if (!message.e2ee)
        throw std::invalid_argument("message sans contenu chiffré");
    const E2EEPayload &payload = *message.e2ee;
    const auto senderId = message.senderId.value_or(0);
    // A migrated message is bound to its message id, original sender and migrating member; an
    // ordinary one to its client id and version.
    const auto aad = payload.migratedBy
                         ? migratedAad(message.conversationId, payload.epoch, message.id, senderId,
                                       *payload.migratedBy, payload.deviceId, message.kind)
                         : messageAad(message.conversationId, payload.epoch, senderId, payload.deviceId,
                                      message.clientId.value_or(QString()), message.kind, payload.version);
    if (!verifySignature(keys.signerKey, messageSigInput(aad, payload.ciphertext), payload.signature))
        throw CryptoFormatException("signature invalide");

    const auto plain = openMessage(keys.key, aad, payload.ciphertext);
    Json decoded;
    // A parse failure leaves `decoded` null, so broken JSON and JSON that is no object end in the
    // same error.
    try {
        decoded = parseJson(plain);
    } catch (const Json::exception &) {
    }
    if (!decoded.is_object())
        throw CryptoFormatException("contenu du message illisible");

    // Content of the wrong type fails the hash with its own error, which
    // reaches the caller as it is: the message stays pending, not failed.
    if (payload.migratedBy && !sameTag(payload.legacyHash, legacyHash(decoded)))
        throw CryptoFormatException("ancien message modifié pendant la migration");
    return decoded;
}

// True if each wrap is for a generation older than the oldest held. With 3 and 4 held, wraps for 1
// and 2 give true; one for 3, or one without a generation, gives false. An empty list is excluded
// first, as all_of would accept it.
bool E2EEService::_onlyForReplacedKeys(const Json &wraps) const {
    if (_keys.userKeys.empty() || !wraps.is_array() || wraps.empty())
        return false;
    const auto lowest = std::ranges::min(_keys.userKeys, {}, &UserKey::generation).generation;
    return std::ranges::all_of(wraps, [lowest](const Json &wrap) {
        return wrap.is_object() && integerOf(wrap, "generation").value_or(lowest) < lowest;
    });
}

// Looks only at wraps made for a user key held here, since for the others the creator is not what
// keeps them closed. Returns the first creator whose device key is no longer accepted but is known
// as a former one.
QCoro::Task<std::optional<qint64>> E2EEService::_signedByFormerDevice(Json wraps) {
    for (const Json &wrap : wraps) {
        const auto generation = integerOf(wrap, "generation");
        const auto creator = integerOf(wrap, "creator_user_id");
        const auto device = integerOf(wrap, "creator_device_id");
        if (!generation || !_keys.userKey(*generation) || !creator || !device)
            continue;
        if (!co_await _deviceSignPub(*creator, *device) && _isFormerDevice(*creator, *device))
            co_return creator;
    }
    co_return std::nullopt;
}
