#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "platform/token_store.h"
#include "state/app_state_logging.h"
#include "state/heap_policy.h"
#include "storage/local_db.h"
#include "storage/secure_storage.h"
#include "api/json.h"

#include <QScopeGuard>
#include <QThreadPool>

#include <utility>

QCoro::Task<> AppState::init() {
    // A retry pressed again while a start runs starts nothing more.
    if (_starting)
        co_return;
    _starting = true;
    const auto started = qScopeGuard([this] { _starting = false; });
    _retryStart.cancel();
    if (std::exchange(_offline, false))
        notifyListeners();
    followSystemLanguage();
    const QString languageBefore = _locale;

    std::optional<QString> token;
    try {
        // A token that the last sign-out could not delete goes now.
        if (_tokenStale())
            co_await _deleteStaleToken();
        token = co_await _tokens->read();
    } catch (const SecureStorageError &error) {
        // A keyring that cannot answer is not "signed out": nothing is
        // cleared, the start shows the offline page and tries again.
        qCWarning(lcState) << "jeton illisible : " << error.what();
        _offline = true;
        _ready = true;
        _retryStart = _clock.singleShot(keyringRetryDelay, [this] { detach(init(), "init: "); });
        notifyListeners();
        co_return;
    }
    _api.token = token;

    if (token)
        co_await _startFromToken(languageBefore);
    _ready = true;
    notifyListeners();
    checkForUpdate();
    detach(_loadFooter(), "about: ");
}

QCoro::Task<> AppState::_startFromToken(QString languageBefore) {
    _keysReady = false;
    if (!_db) {
        LocalDb::OpenOptions options;
        options.folder = _options.localFolder;
        _db = co_await LocalDb::open(_prefs, _secrets, _clock, options);
    }
    co_await _loadWallpaper();
    if (!_account.me) {
        const bool restored = co_await _loadLocal();
        if (restored) {
            _ready = true;
            notifyListeners();
        }
    }
    std::optional<ApiException> failure;
    try {
        const quint64 replacedBefore = _meReplaced;
        const Json answer = co_await _api.get(QStringLiteral("/api/me"));
        if (_meReplaced == replacedBefore)
            _account.me = Me::fromJson(answer);
        detach(_applyCacheMax(), "cache limit: ");
        // The interface followed a new system language: the account learns it.
        if (_locale != languageBefore && _account.me->locale != _locale)
            detach(setLocale(_locale), "locale: ");
        co_await _startSession();
        // Reading the cache and the first sync freed far more than the
        // session now holds: the allocator gives it back to the system.
        releaseFreedHeap(*QThreadPool::globalInstance());
    } catch (const ApiException &error) {
        failure = error;
    }
    if (!failure)
        co_return;
    if (failure->status == 401) {
        co_await _clearSession();
        co_return;
    }
    if (!_account.me) {
        _offline = true;
        co_return;
    }
    // Working from the cache: the keys come from the local store now, so
    // messages open and sends work while the service is out of reach.
    _startedOffline = true;
    if (!_keysReady)
        co_await _restoreKeys();
    _startRealtime();
}
