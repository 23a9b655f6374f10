// Verification marks of the peers' identity keys, kept per account and shared
// between its devices as one blob sealed with a key of the identity.

#include "crypto/e2ee_service.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/clock.h"
#include "api/json_read.h"
#include "crypto/crypto_log.h"
#include "crypto/message_envelope.h"
#include "crypto/proof_tags.h"
#include "crypto/signed_inputs.h"

#include <exception>

namespace {

const QString verifiedPath = QStringLiteral("/api/e2ee/verified");
constexpr int syncAttempts = 4;

} // namespace

void E2EEService::_mark(qint64 userId, const std::optional<QString> &keyText, bool on) {
    if (!keyText)
        return;
    const auto now = _clock.now().toMSecsSinceEpoch();
    const auto found = _keys.marks.find(userId);
    const auto previous = found == _keys.marks.end() ? 0 : found->second.t;
    // Times of one user's marks strictly increase, even if the clock stands still or runs back:
    // with a previous time of 5000 and a clock at 4000 the new mark gets 5001.
    _keys.marks[userId] = VerifiedMark{.k = *keyText, .on = on, .t = previous < now ? now : previous + 1};
    _keys.marksDirty = true;
}

// Setting a mark needs a pinned key to refer to. Withdrawing one does not: without a pin, the key
// text of the existing mark is used, and with neither _mark changes nothing.
QCoro::Task<> E2EEService::markVerified(qint64 userId, bool on) {
    const auto pinned = _keys.pinned.find(userId);
    if (on && pinned == _keys.pinned.end())
        co_return;
    if (on)
        _keys.changed.erase(userId);
    std::optional<QString> keyText;
    if (pinned != _keys.pinned.end())
        keyText = pinned->second;
    else if (const auto mark = _keys.marks.find(userId); mark != _keys.marks.end())
        keyText = mark->second.k;
    _mark(userId, keyText, on);
    co_await _persist();
    _changed();
    // Not awaited, so the caller does not wait for the network. Failures are caught inside
    // syncVerified.
    syncVerified();
}

QCoro::Task<> E2EEService::acknowledgeChange(qint64 userId) {
    if (_keys.changed.erase(userId) == 0)
        co_return;
    const auto mark = _keys.marks.find(userId);
    const auto pinned = _keys.pinned.find(userId);
    // A mark survives the acknowledgement only if it was given to the key that is pinned now. If
    // key A was verified and B is pinned, or nothing is, the mark for A is switched off.
    if (mark != _keys.marks.end() && mark->second.on &&
        (pinned == _keys.pinned.end() || pinned->second != mark->second.k))
        _mark(userId, mark->second.k, false);  // the old key's verification no longer stands
    co_await _persist();
    _changed();
    // Also true when an earlier change has not been uploaded yet, so that one is sent along.
    if (_keys.marksDirty)
        syncVerified();
}

QCoro::Task<> E2EEService::syncVerified() {
    // A run may start after the service has been destroyed, so it tests the weak pointer before it
    // touches any member.
    auto run = _marksSync.append([this, alive = std::weak_ptr(_lifetime)]() -> QCoro::Task<> {
        if (!alive.expired())
            co_await _syncVerified();
    });
    try {
        co_await std::move(run);
    } catch (const std::exception &error) {
        qCWarning(lcCrypto).noquote() << "contacts vérifiés :" << error.what();
    }
}

QCoro::Task<> E2EEService::_syncVerified() {
    if (!_keys.identity || !myId || _status != E2EEStatus::ready)
        co_return;
    // Key, associated data and public key are fixed before the first await, so the whole run works
    // for one identity.
    const auto identityPub = _keys.identity->publicKey();
    const auto key = verifiedKey(_keys.identity->seed());
    const auto aad = verifiedAad(*myId, identityPub);
    // A run stops without a trace once the account's keys were replaced under
    // it, or the service is gone.
    const std::weak_ptr alive = _lifetime;
    const auto sameIdentity = [this, &alive, &identityPub] {
        // The lifetime test has to stay first: once it has expired, the members behind this may no
        // longer be read.
        return !alive.expired() && _keys.identity && _keys.identity->publicKey() == identityPub;
    };

    // Each round fetches the stored blob, merges it and uploads the result if needed. A conflict,
    // or a mark made during the upload, costs another round, up to the limit.
    for (int attempt = 0; attempt < syncAttempts; ++attempt) {
        const Json stored = co_await _client.get(verifiedPath);
        if (!sameIdentity())
            co_return;
        const JsonFields fields(stored, "verified");
        const auto version = fields.strictInt("version");
        const auto blob = fields.optionalBase64("blob");
        const auto remote = blob ? _openMarks(key, aad, *blob) : std::nullopt;
        // With no readable remote blob, an upload is due only if there are local marks, so an
        // account without marks stores nothing.
        _keys.marksDirty = remote ? _mergeMarks(*remote) : !_keys.marks.empty();
        _keys.marksVersion = version;

        if (_keys.marksDirty) {
            const auto sealed = sealMessage(key, aad, verifiedBlobPlaintext(_keys.marksJson()));
            // Cleared after sealing but before the await. A mark set during the upload raises it
            // again, and the test at the end of the round then sends it; clearing it afterwards
            // would lose that mark.
            _keys.marksDirty = false;
            // A handler cannot contain co_await, so the exception is kept here and the saving is
            // done after the try block.
            std::exception_ptr failure;
            bool conflict = false;
            try {
                const Json body = {{"base", version}, {"blob", _e64(sealed)}};
                const Json answer = co_await _client.put(verifiedPath, body);
                if (!sameIdentity())
                    co_return;
                _keys.marksVersion = JsonFields(answer, "verified").strictInt("version");
            } catch (const ApiException &error) {
                conflict = error.error == QStringLiteral("verified_conflict");
                failure = std::current_exception();
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (!sameIdentity())
                    co_return;
                // The upload did not succeed, so the marks count as unsent again. Apart from a
                // conflict, this state is saved before the error goes on.
                _keys.marksDirty = true;
                if (conflict)
                    continue;  // another device stored first: merge with its version
                co_await _persist();
                std::rethrow_exception(failure);
            }
        }
        co_await _persist();
        if (!sameIdentity())
            co_return;
        _changed();
        if (!_keys.marksDirty)
            break;
    }
    co_await _checkMarks();
}

std::optional<VerifiedMarks> E2EEService::_openMarks(const QByteArray &key, const QByteArray &aad,
                                                     const QByteArray &sealed) const {
    try {
        return readVerifiedBlob(openMessage(key, aad, sealed));
    } catch (const std::exception &) {
        return std::nullopt;  // another identity's blob, or damaged: as if none was stored
    }
}

QCoro::Task<> E2EEService::_checkMarks() {
    // Looks both maps up anew on each call, because the iterators and values from before an await
    // may be outdated.
    const auto verifiedOtherKey = [this](qint64 userId) {
        const auto mark = _keys.marks.find(userId);
        const auto pinned = _keys.pinned.find(userId);
        return mark != _keys.marks.end() && mark->second.on && pinned != _keys.pinned.end() &&
               pinned->second != mark->second.k;
    };
    QList<qint64> suspects;
    for (const auto &[userId, mark] : _keys.marks) {
        if (verifiedOtherKey(userId) && !_keys.changed.contains(userId))
            suspects.append(userId);
    }
    if (suspects.isEmpty())
        co_return;
    const std::weak_ptr alive = _lifetime;
    co_await peers(suspects, true);
    if (alive.expired())
        co_return;
    bool added = false;
    for (const auto userId : suspects) {
        // Checked again after the peers call, during which the pin may have moved to the verified
        // key. The insert stands left of the ||, since on the right it would be skipped after the
        // first hit.
        if (verifiedOtherKey(userId))
            added = _keys.changed.insert(userId).second || added;
    }
    if (added) {
        co_await _persist();
        if (!alive.expired())
            _changed();
    }
}
