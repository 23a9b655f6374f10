#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/realtime.h"
#include "api/send_pace.h"
#include "crypto/e2ee_service.h"
#include "platform/token_store.h"
#include "state/app_state_logging.h"

QCoro::Task<> AppState::_startSession() {
    co_await _restoreKeys();
    _startRealtime();
}

QCoro::Task<> AppState::_restoreKeys() {
    _keysReady = false;
    E2EEService &keys = e2ee();
    keys.myId = _account.me->id;
    try {
        co_await keys.restore();
    } catch (const std::exception &error) {
        qCWarning(lcState) << "clés de chiffrement illisibles : " << error.what();
    }
    _keysReady = true;
}

QCoro::Task<> AppState::refreshMe() {
    const Json answer = co_await _api.get(QStringLiteral("/api/me"));
    _account.me = Me::fromJson(answer);
    notifyListeners();
}

void AppState::_startRealtime() {
    if (_realtime)
        _realtime->close();
    auto onEvent = [this](const QString &type, const Json &) {
        if (type == QLatin1String("ready") && _startedOffline) {
            _startedOffline = false;
            notifyListeners();
        }
    };
    auto onStatus = [this](bool connected) {
        if (connected == _realtimeConnected)
            return;
        _realtimeConnected = connected;
        notifyListeners();
    };
    auto onRejected = [this] {
        if (_account.me)
            runDetached(_clearSession(), lcState(), "session: ");
    };
    _realtime = std::make_unique<Realtime>(_api.wsUrl(), _api.token.value_or(QString()), std::move(onEvent),
                                           std::move(onStatus), std::move(onRejected), _clock);
    _realtime->connect();
}

QCoro::Task<> AppState::_clearSession() {
    if (_clearing)
        co_return;
    _clearing = true;
    notifyListeners();
    try {
        _saveTimer.cancel();
        _dirtyConvs.clear();
        _metaDirty = false;
        _startedOffline = false;
        co_await _wipeLocal();
        if (_realtime) {
            _realtime->close();
            _realtime.reset();
        }
        _housekeeping.cancel();
        _api.token.reset();
        co_await _tokens->clear();
        _forgetAccount();
    } catch (...) {
        _clearing = false;
        throw;
    }
    _clearing = false;
    notifyListeners();
}

void AppState::_forgetAccount() {
    _account = StoredAccount();
    _messages.clear();
    _fileKeys.clear();
    _realtimeConnected = false;
    _appLocked = false;
    _messagePace->clear();
    _reactionPace->clear();
    if (_e2ee)
        _e2ee->reset();
}
