// Peer keys: fetching, first-sight pinning, key changes and peer checks.

#include "crypto/e2ee_service.h"

#include "api/api_client.h"
#include "api/clock.h"
#include "api/json_read.h"
#include "crypto/base64_text.h"
#include "crypto/safety_number.h"

namespace {

// Ids per request: 250 stale ids are fetched as 100, 100 and 50.
constexpr qsizetype batchSize = 100;
constexpr qsizetype keptKeyChanges = 20;

QString idList(const QList<qint64> &ids) {
    QStringList texts;
    for (const auto id : ids)
        texts.append(QString::number(id));
    return texts.join(QLatin1Char(','));
}

} // namespace

// Works in two passes: stale ids are refreshed into the cache, then the result is read from the
// cache alone. A user without accepted keys is therefore missing from the map, not an error. If a
// later batch fails, the exception reaches the caller but the batches before it stay cached.
QCoro::Task<std::map<qint64, PeerKeys>> E2EEService::peers(QList<qint64> userIds, bool fresh) {
    // Read once before any request, so an entry's age counts from before its fetch and it expires
    // slightly early, not late.
    const auto nowMs = _clock.monotonicMs();
    QList<qint64> distinct;
    QList<qint64> toFetch;
    for (const auto id : userIds) {
        if (distinct.contains(id))
            continue;
        distinct.append(id);
        if (fresh || !_peerCache.fresh(id, nowMs))
            toFetch.append(id);
    }

    for (qsizetype start = 0; start < toFetch.size(); start += batchSize) {
        const auto batch = toFetch.mid(start, batchSize);
        const ApiClient::Query query{{QStringLiteral("ids"), idList(batch)}};
        const Json answer = co_await _client.get(QStringLiteral("/api/e2ee/users"), query);
        if (!answer.is_array())
            throw FormatException(QStringLiteral("PeerKeys"), QString(), QStringLiteral("answer is not a list"));
        // Records who was answered, so that users the service left out can be told apart below.
        std::set<qint64> answered;
        for (const Json &published : answer) {
            const auto userId = JsonFields(published, "PeerKeys").strictInt("user_id");
            answered.insert(userId);
            if (auto keys = _checkPeer(published))
                _peerCache.store(std::move(*keys), nowMs);
            else
                _peerCache.remove(userId);
        }
        // A user missing from the answer loses the cached entry; otherwise the pass below would
        // hand out keys that the service no longer lists.
        for (const auto id : batch) {
            if (!answered.contains(id))
                _peerCache.remove(id);
        }
    }

    std::map<qint64, PeerKeys> result;
    for (const auto id : distinct) {
        if (const auto *keys = _peerCache.find(id))
            result.emplace(id, *keys);
    }
    co_return result;
}

// Compares a published identity with the pin and updates pin, change set and history before
// reading the signed keys. Returns none just for this account's own entry when its identity
// differs from the accepted one; a peer's changed key is still returned, with the change recorded.
std::optional<PeerKeys> E2EEService::_checkPeer(const Json &published) {
    PeerKeys keys = readPeerIdentity(published);
    // The service's identity for this account is not the one this device accepted.
    if (myId && keys.userId == *myId && _keys.accountKey && *_keys.accountKey != keys.identity)
        return std::nullopt;

    const auto keyText = QString::fromLatin1(toBase64(keys.identity));
    const auto pinned = _keys.pinned.find(keys.userId);
    // Must be taken before the pin is written below, since afterwards each user looks known. It is
    // thus true for the fetch that creates the pin and false for later ones.
    keys.firstSeen = pinned == _keys.pinned.end();
    if (keys.firstSeen || pinned->second != keyText) {
        if (!keys.firstSeen) {
            // A new key that a standing mark already covers raises no warning, yet the change
            // still enters the history.
            if (!_verifiedIs(keys.userId, keyText))
                _keys.changed.insert(keys.userId);
            auto &history = _keys.keyChanges[keys.userId];
            history.append(_clock.now().toMSecsSinceEpoch());
            // Drops from the front, where the oldest times are: with 21 entries, one goes.
            if (history.size() > keptKeyChanges)
                history.remove(0, history.size() - keptKeyChanges);
            _changed();
        } else if (const auto mark = _keys.marks.find(keys.userId);
                   mark != _keys.marks.end() && mark->second.on && mark->second.k != keyText) {
            // Verified elsewhere for another key than the one this device now sees.
            _keys.changed.insert(keys.userId);
            _changed();
        }
        // The pin moves to the new key even after a change, so the next fetch finds them equal and
        // does not record the change again; the warning lives on in the changed set.
        _keys.pinned[keys.userId] = keyText;
        _persistLater();
    }

    // The identity is pinned before the rest is read: a malformed entry
    // below fails the fetch but leaves the pin (and any change) recorded.
    addSignedPeerKeys(published, keys);
    return keys;
}

const QByteArray *E2EEService::_cachedDeviceSignPub(qint64 userId, qint64 deviceId) const {
    if (const auto *cached = _peerCache.find(userId)) {
        if (const auto device = cached->devices.find(deviceId); device != cached->devices.end())
            return &device->second;
    }
    return nullptr;
}

// Tries the cache, then fetches afresh even if the user's entry is recent, because the device may
// have been added since. The key is returned by value, as a pointer into the cache could dangle
// after a later fetch.
QCoro::Task<std::optional<QByteArray>> E2EEService::_deviceSignPub(qint64 userId, qint64 deviceId) {
    if (const QByteArray *cached = _cachedDeviceSignPub(userId, deviceId))
        co_return *cached;
    const QList<qint64> ids{userId};
    const auto found = co_await peers(ids, true);
    if (const auto keys = found.find(userId); keys != found.end()) {
        if (const auto device = keys->second.devices.find(deviceId); device != keys->second.devices.end())
            co_return device->second;
    }
    co_return std::nullopt;
}

// Answers from the cache without fetching, so false can also mean that the user's keys are not
// cached.
bool E2EEService::_isFormerDevice(qint64 userId, qint64 deviceId) const {
    const auto *keys = _peerCache.find(userId);
    return keys && keys->formerDevices.contains(deviceId);
}

QCoro::Task<PeerCheck> E2EEService::checkPeer(qint64 userId) {
    if (!_keys.identity || !myId)
        co_return PeerCheck{};
    const QList<qint64> ids{userId};
    const auto found = co_await peers(ids, true);
    const auto entry = found.find(userId);
    if (entry == found.end())
        co_return PeerCheck{};
    const PeerKeys &keys = entry->second;
    // Computed before the verdict, so the number accompanies each result below, including changed
    // and invalid.
    const auto number = safetyNumber(*myId, _keys.identity->publicKey(), userId, keys.identity);

    auto result = PeerCheckResult::ok;
    // The order ranks the outcomes: a peer with both a changed identity and a bad signature is
    // reported as changed, and a first-seen peer without devices as invalid.
    if (_keys.changed.contains(userId))
        result = PeerCheckResult::changed;
    else if (keys.invalidSignatures > 0 || !keys.userKey || keys.devices.empty())
        result = PeerCheckResult::invalid;
    else if (keys.firstSeen)
        result = PeerCheckResult::firstSeen;
    co_return PeerCheck{result, number};
}

// A withdrawn mark stays in the map with on false, so finding an entry is not enough.
bool E2EEService::_verifiedIs(qint64 userId, const QString &keyText) const {
    const auto mark = _keys.marks.find(userId);
    return mark != _keys.marks.end() && mark->second.on && mark->second.k == keyText;
}

// Comparing with the current pin means a mark made for an earlier key stops counting as soon as
// the pin moves.
bool E2EEService::isVerified(qint64 userId) const {
    const auto pinned = _keys.pinned.find(userId);
    return pinned != _keys.pinned.end() && _verifiedIs(userId, pinned->second);
}
