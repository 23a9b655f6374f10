#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "api/off_loop.h"
#include "api/realtime.h"
#include "api/send_pace.h"
#include "calls/call_service.h"
#include "crypto/e2ee_service.h"
#include "l10n/languages.h"
#include "platform/token_store.h"
#include "platform/video_sources.h"
#include "platform/voice_files.h"
#include "state/app_state_logging.h"

#include <QCoroSignal>
#include <utility>
#include "storage/local_db.h"
#include "storage/preferences.h"

namespace {

// Set when a sign-out could not delete the stored token: the next start
// deletes it instead of signing in with it.
const QString staleTokenKey = QStringLiteral("token_stale");

}  // namespace

QCoro::Task<> AppState::_afterAuth(Json answer) {
    const JsonFields fields(answer, "auth");
    const QString token = fields.text("token");
    const Json &user = fields.object("user");
    Me me = Me::fromJson(user);

    if (!_db) {
        LocalDb::OpenOptions options;
        options.folder = _options.localFolder;
        _db = co_await LocalDb::open(_prefs, _secrets, _clock, options);
    }
    // Nothing of a previous account survives a sign-in.
    co_await _wipeLocal();
    // The keys wait for their restore: screens shown from here on must not refresh them for an unknown user.
    _keysReady = false;
    _account.cursor = 0;
    _api.token = token;
    co_await _tokens->write(*_api.token);
    _prefs.remove(staleTokenKey);
    _account.me = std::move(me);
    detach(_applyCacheMax(), "cache limit: ");
    co_await setLocale(l10n::supportedLang(_account.me->locale));
    // Signing in proved who the user is.
    _appLocked = false;
    _locksOpen = false;
    _setLocks(Json());
    co_await _startSession();
    _scheduleAutoFill();
    notifyListeners();
}

QCoro::Task<> AppState::_startSession() {
    co_await _restoreKeys();
    _reopenPending();
    std::exception_ptr syncFailure;
    try {
        co_await sync();
    } catch (...) {
        syncFailure = std::current_exception();
    }
    // The run starts whole even when the first sync failed: the next
    // "ready" of the realtime connection syncs again.
    detach(refreshE2EE(), "chiffrement de bout en bout : ");
    if (!syncFailure)
        detach(_repairEmptyMessages(), "réparation : ");
    detach([](AppState &state) -> QCoro::Task<> { co_await state.signupOpen(); }(*this), "options d'inscription : ");
    _startRealtime();
    _refreshWebPush();
    if (syncFailure)
        std::rethrow_exception(syncFailure);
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
    const std::optional<QString> token = _api.token;
    const quint64 replacedBefore = _meReplaced;
    const Json answer = co_await _api.get(QStringLiteral("/api/me"));
    // A sign-out while the answer travelled keeps the account signed out; a
    // change made meanwhile answered with a newer account.
    if (_clearing || !token || _api.token != token || _meReplaced != replacedBefore)
        co_return;
    _account.me = Me::fromJson(answer);
    detach(_applyCacheMax(), "cache limit: ");
    notifyListeners();
    detach(refreshAssistant(std::chrono::seconds(20)), "assistant: ");
}

std::optional<Restriction> AppState::restriction() const {
    if (!_account.me)
        return std::nullopt;
    return _account.me->restriction(_clock.now());
}

void AppState::_startRealtime() {
    _housekeeping = _clock.periodic(housekeepingInterval, [this] { _housekeep(); });
    if (_realtime)
        _realtime->close();
    auto onEvent = [this](const QString &type, const Json &data) { _onEvent(type, data); };
    auto onStatus = [this](bool connected) {
        if (connected == _realtimeConnected)
            return;
        _realtimeConnected = connected;
        notifyListeners();
        if (connected) {
            detach(_reportClient(), "client: ");
            detach(refreshAssistant(), "assistant: ");
        }
    };
    // Only a rejection of the token in use ends the session: a connection
    // left from an earlier session may be refused after the next sign-in.
    auto onRejected = [this, token = _api.token] {
        if (_account.me && token && _api.token == token)
            detach(_clearSession(), "session: ");
    };
    _realtime = std::make_unique<Realtime>(_api.wsUrl(), _api.token.value_or(QString()), std::move(onEvent),
                                           std::move(onStatus), std::move(onRejected), _clock);
    _realtime->connect();
}

void AppState::_housekeep() {
    _purgeExpired();
    detach(refreshAssistant(std::chrono::seconds(300)), "assistant: ");
    const bool restricted = restriction().has_value();
    if (restricted != _restricted) {
        _restricted = restricted;
        notifyListeners();
    }
}

QCoro::Task<> AppState::_clearSession() {
    // A clearing under way (the service ended the session meanwhile) is the
    // one this caller asked for: it returns once the session is gone.
    if (_clearing) {
        while (_clearing)
            co_await qCoro(this, &AppState::sessionCleared);
        co_return;
    }
    _clearing = true;
    notifyListeners();
    std::exception_ptr failure;
    try {
        co_await _endSession();
    } catch (...) {
        failure = std::current_exception();
    }
    _clearing = false;
    Q_EMIT sessionCleared();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppState::_endSession() {
    _saveTimer.cancel();
    _dirtyConvs.clear();
    _metaDirty = false;
    _startedOffline = false;
    // A save under way finishes before the wipe, so that none of its writes land after it.
    while (_flushing)
        co_await qCoro(this, &AppState::flushed);

    // Every wipe step is tried even when one before it failed; the first
    // failure reaches the caller once the account is gone from memory.
    std::exception_ptr failure;
    try {
        co_await _wipeLocal();
    } catch (const std::exception &error) {
        qCWarning(lcState) << "base locale non effacée : " << error.what();
        failure = std::current_exception();
    }
    cleanVideoSources();
    cleanVoiceFiles();
    // The call ends here; the service learns nothing of it.
    if (_calls)
        _calls->reset();
    if (_realtime) {
        _realtime->close();
        _realtime.reset();
    }
    _api.token.reset();
    try {
        co_await _tokens->clear();
        _prefs.remove(staleTokenKey);
    } catch (const std::exception &error) {
        qCWarning(lcState) << "jeton non effacé : " << error.what();
        _prefs.setBool(staleTokenKey, true);
        if (!failure)
            failure = std::current_exception();
    }
    co_await _endOnboarding();

    _forgetSessionState();
    notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
}

void AppState::_forgetSessionState() {
    destroyOffLoop(std::exchange(_account, StoredAccount()), std::exchange(_messages, {}));
    _prefs.remove(QStringLiteral("locked_conversations"));
    _fileKeys.clear();
    // Decrypted files and their loads go with the account.
    _byteLoads.clear();
    _posters.clear();
    _mediaLoads.clear();
    _sendProgress.clear();
    _saving.clear();
    _realtimeConnected = false;
    _appLocked = false;
    _locksOpen = false;
    _leftAt.reset();
    _notifyTimer.cancel();
    _notifySent.reset();
    _storageTimer.cancel();
    _fillCancelled = true;
    _autoFillTimer.cancel();
    _assistantBusy = false;
    _repaired = false;
    _restricted = false;
    _syncing = false;
    _syncAgain = false;
    _assistantOnline = false;
    _assistantCheckedAt.reset();
    _housekeeping.cancel();
    _typing.clear();
    _recording.clear();
    _typingTimer.cancel();
    _messagePace->clear();
    _reactionPace->clear();
    if (_e2ee)
        _e2ee->reset();
    _opening.clear();
    _retryBodies.clear();
    _retryActions.clear();
    _messageJump.reset();
    _selectedChats.reset();
    chatFilter = ChatFilter::all;
    chatSearch.clear();
    _avatars.clear();
}

bool AppState::_tokenStale() const { return _prefs.getBool(staleTokenKey).value_or(false); }

QCoro::Task<> AppState::_deleteStaleToken() {
    co_await _tokens->clear();
    _prefs.remove(staleTokenKey);
}
