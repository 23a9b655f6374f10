/*
 * Holds the service's lifecycle: loading the saved keyring, clearing it, and writing it back.
 * Writes pass through one serial chain, so whole-state documents cannot overtake each other, and
 * settle uses that same chain to learn when they have ended.
 */
#include "crypto/e2ee_service.h"

#include "api/clock.h"
#include "crypto/crypto_log.h"
#include "crypto/e2ee_state_document.h"
#include "api/json.h"

E2EEService::E2EEService(ApiClient &client, Load load, Persist persist)
    : E2EEService(client, std::move(load), std::move(persist), Clock::system()) {}

E2EEService::E2EEService(ApiClient &client, Load load, Persist persist, Clock &clock)
    : _client(client), _load(std::move(load)), _persistState(std::move(persist)), _clock(clock) {}

QCoro::Task<> E2EEService::restore() {
    const Json saved = co_await _load();
    if (!readE2EEStateDocument(saved, _keys))
        co_return;
    // Without an identity the status stays as it was; a saved replacement keeps an identity holder
    // from starting as ready.
    if (_keys.identity)
        _status = _keys.replaced ? E2EEStatus::waitingApproval : E2EEStatus::ready;
}

void E2EEService::reset() {
    _status = E2EEStatus::unknown;
    _keys = E2EEKeyring{};
    _published = E2EEPublished{};
    _recoveryRejected = _recoveryOld = _unproven = false;
    _unsignedDevices.clear();
    _peerCache.clear();
    _fetched.clear();
    _lostBy.clear();
}

// The document is built inside the queued step, so it holds the keys as they are when the step
// runs. The rethrow lets an awaiting caller see the failure.
QCoro::Task<> E2EEService::_persist() {
    return _writes.append([this]() -> QCoro::Task<> {
        try {
            Json state = _stateJson();
            co_await _persistState(std::move(state));
        } catch (const std::exception &error) {
            qCWarning(lcCrypto).noquote() << "clés de l'appareil : écriture impossible :" << error.what();
            throw;
        }
    });
}

void E2EEService::_persistLater() {
    // The task is passed as a parameter because a coroutine keeps its parameters in its frame,
    // whereas captures would die with this temporary lambda.
    [](QCoro::Task<> write) -> QCoro::Task<> {
        try {
            co_await std::move(write);
        } catch (...) {
            // Logged by the write itself; the next write carries the whole state again.
        }
    }(_persist());
}

QCoro::Task<> E2EEService::settle() {
    // Tasks come first because they may still queue writes; the empty step then lands behind
    // those.
    co_await _tasks.settle();
    try {
        QCoro::Task<> last = _writes.append([]() -> QCoro::Task<> { co_return; });
        co_await std::move(last);
    } catch (...) {
        // Only the empty step's own end matters here.
    }
}

Json E2EEService::_stateJson() const { return e2eeStateDocument(_keys); }

bool E2EEService::_ready() const {
    return _status == E2EEStatus::ready && _keys.deviceId && _keys.deviceSigning;
}

void E2EEService::_changed() const {
    if (onChange)
        onChange();
}
