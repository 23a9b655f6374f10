// Chat locks and the app lock: the lock list and the code's verifier, the
// opened or closed locked chats, the secret-code check with its growing
// waits, and the app lock's timing.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/json_read.h"
#include "crypto/chat_lock_code.h"
#include "crypto/pool_work.h"
#include "platform/external_activity.h"
#include "state/app_state_logging.h"
#include "storage/preferences.h"

#include <QCoroFuture>
#include <QSysInfo>

#include <array>

namespace {

// The failure count and the end of the wait are kept in the preferences, so both are read back on
// every check instead of living in a member.
const auto lockedConversationsKey = QStringLiteral("locked_conversations");
const auto failuresKey = QStringLiteral("lock_code_failures");
const auto waitUntilKey = QStringLiteral("lock_code_wait_until");
const auto secretCodeRequiredKey = QStringLiteral("secret_code_required");

// The wait after the n-th failed code in a row.
std::chrono::seconds waitAfterFailure(qint64 failures) {
    static constexpr std::array<std::chrono::seconds, 5> waits{std::chrono::seconds(30), std::chrono::seconds(60),
                                                               std::chrono::seconds(300), std::chrono::seconds(900),
                                                               std::chrono::seconds(3600)};
    // The first four failures cost nothing. The fifth takes index 0 (30 s) and the seventh index 2
    // (300 s). From the ninth on the index stays at 4, so every further failure costs 3600 s;
    // without the min the tenth would read past the array.
    if (failures < 5)
        return std::chrono::seconds(0);
    return waits[std::min<qint64>(failures - 5, waits.size() - 1)];
}

} // namespace

bool AppState::isLocked(qint64 conversationId) const { return _account.lockedIds.contains(conversationId); }

// One flag covers every locked chat: opening the locks unseals them all together.
bool AppState::isSealed(qint64 conversationId) const { return isLocked(conversationId) && !_locksOpen; }

void AppState::openLocks() {
    if (_locksOpen)
        return;
    _locksOpen = true;
    notifyListeners();
}

void AppState::closeLocks() {
    if (!_locksOpen)
        return;
    _locksOpen = false;
    notifyListeners();
}

// Replaces the list and the verifier together. A record that is not an object, or lacks a field,
// clears that field, so this must be given the complete state and not a partial change.
void AppState::_setLocks(const Json &record) {
    const Json *ids = record.is_object() ? member(record, "conversation_ids") : nullptr;
    _account.lockedIds = ids ? idsOf(*ids) : IdSet();
    const std::optional<QString> verifier = record.is_object() ? textValue(member(record, "verifier")) : std::nullopt;
    // An empty verifier is stored as none, because checkLockCode() and needsSecretCode() only test
    // whether one is present.
    if (verifier && !verifier->isEmpty())
        _account.lockVerifier = verifier;
    else
        _account.lockVerifier.reset();
    QStringList decimal;
    for (const qint64 id : _account.lockedIds)
        decimal << QString::number(id);
    _prefs.setStringList(lockedConversationsKey, decimal);
}

QCoro::Task<> AppState::setLocked(qint64 conversationId, bool locked) {
    const Json body{{"locked", locked}};
    // The local list changes only after this returns; if the request throws, the chat keeps its
    // former lock state.
    const Json answer = co_await _api.put(QStringLiteral("/api/conversations/%1/lock").arg(conversationId), body);
    _setLocks(answer);
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<> AppState::setLockCode(QString code) {
    // Deriving the verifier is as slow as checking a code. (The work is named
    // first: g++ 12 destroys a temporary passed straight into a co_await twice.)
    const int rounds = _options.lockCodeRounds.value_or(ChatLockCode::iterations);
    // The lambda holds copies of the code and the rounds, so the pool thread touches no member of
    // AppState.
    QFuture<QString> deriving = runCryptoWork(*QThreadPool::globalInstance(),
                                              [code, rounds] { return ChatLockCode::verifier(code, rounds); });
    const QString verifier = co_await deriving;
    // Only the derived verifier is sent; the code itself goes no further than the derivation.
    const Json body{{"verifier", toStdString(verifier)}};
    const Json answer = co_await _api.put(QStringLiteral("/api/me/chat-lock-code"), body);
    _setLocks(answer);
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<bool> AppState::checkLockCode(QString code) {
    // During a wait the code is not tested at all and does not add to the failures. The caller
    // gets the same false as for a wrong code and can ask lockCodeWait() which it was.
    if (!_account.lockVerifier || lockCodeWait() > Clock::Duration::zero())
        co_return false;
    // A copy, since _account can change while the check is awaited.
    const QString verifier = *_account.lockVerifier;
    // Up to 10,000,000 rounds of the derivation: seconds of work.
    QFuture<bool> checking = runCryptoWork(*QThreadPool::globalInstance(),
                                           [code, verifier] { return ChatLockCode::check(code, verifier); });
    const bool match = co_await checking;
    if (match) {
        // Both entries go, so the next wrong code counts as the first again.
        _prefs.remove(failuresKey);
        _prefs.remove(waitUntilKey);
        co_return true;
    }
    // The count is not reset when a wait ends. With 4 stored, this failure makes 5 and sets the
    // end 30,000 ms from now; the next one after that wait makes 6 and costs 60 s.
    const qint64 failures = _prefs.getInt(failuresKey).value_or(0) + 1;
    _prefs.setInt(failuresKey, failures);
    if (const auto wait = waitAfterFailure(failures); wait.count() > 0)
        _prefs.setInt(waitUntilKey, _clock.now().toMSecsSinceEpoch() +
                                        std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
    co_return false;
}

Clock::Duration AppState::lockCodeWait() const {
    // A preference that was never set counts as 0, which lies in the past and gives no wait.
    const qint64 left = _prefs.getInt(waitUntilKey).value_or(0) - _clock.now().toMSecsSinceEpoch();
    return left < 1 ? Clock::Duration::zero() : Clock::Duration(left);
}

// The password is tested by a real sign-in with the current account's email; the session this
// opens is ended again at once.
QCoro::Task<bool> AppState::checkPassword(QString password) {
    if (!_account.me)
        co_return false;
    // A client of its own: the new session's token never replaces this one's.
    ApiClient check(_api.baseUrl(), false, _clock);
    const Json signIn{{"email", toStdString(_account.me->email)},
                      {"password", toStdString(password)},
                      {"email_code", ""},
                      {"device_name", toStdString(QSysInfo::machineHostName())},
                      {"platform", "linux"}};
    Json answer;
    try {
        answer = co_await check.post(QStringLiteral("/api/auth/login"), signIn);
    } catch (const std::exception &error) {
        // A refusal, and also no answer at all: the lock stays closed.
        qCDebug(lcState).noquote() << "password check: " << error.what();
        co_return false;
    }
    // An answer without a token is treated like a refusal.
    const std::optional<QString> token = textValue(member(answer, "token"));
    if (!token || token->isEmpty())
        co_return false;
    // The logout has to carry the new token, so that it ends the session just opened.
    check.token = *token;
    try {
        co_await check.post(QStringLiteral("/api/auth/logout"));
    } catch (const std::exception &error) {
        // The sign-in has already proved the password, so a failed logout does not change the
        // result.
        qCWarning(lcState).noquote() << "password check: session not ended: " << error.what();
    }
    co_return true;
}

bool AppState::needsSecretCode() const {
    // The preference holds an account id rather than a yes or no, so the demand does not pass to
    // another account on this device. It ends once a verifier is set.
    return _account.me && _prefs.getInt(secretCodeRequiredKey) == _account.me->id && !_account.lockVerifier;
}

QCoro::Task<> AppState::_requireSecretCode() {
    if (_account.me)
        _prefs.setInt(secretCodeRequiredKey, _account.me->id);
    notifyListeners();
    co_return;
}

QCoro::Task<> AppState::setAppLock(bool on) {
    _appLock = on;
    _prefs.setBool(QStringLiteral("app_lock"), on);
    notifyListeners();
    co_return;
}

QCoro::Task<> AppState::setAppLockDelay(qint64 seconds) {
    _appLockDelay = seconds;
    _prefs.setInt(QStringLiteral("app_lock_delay"), seconds);
    notifyListeners();
    co_return;
}

void AppState::unlockApp() {
    if (!_appLocked)
        return;
    _appLocked = false;
    notifyListeners();
}

void AppState::_leftApp() {
    ExternalActivity &activity = _options.externalActivity ? *_options.externalActivity : ExternalActivity::instance();
    // A departure during an external activity does not count: the locked chats stay open and no
    // time is noted.
    if (activity.active())
        return;
    closeLocks();
    // Only the first departure is noted. A second call before _lockAppIfAway() must not shorten
    // the time away.
    if (!_leftAt)
        _leftAt = _clock.now();
}

void AppState::_lockAppIfAway() {
    // The time is taken and cleared before the tests, so one departure is judged once, even when
    // the app lock is off.
    const std::optional<QDateTime> leftAt = std::exchange(_leftAt, std::nullopt);
    if (!_appLock || _appLocked || !leftAt || !_account.me)
        return;
    const qint64 away = leftAt->secsTo(_clock.now());
    // With a delay of 60, 59 seconds away leave the app open and 60 lock it.
    if (away < _appLockDelay)
        return;
    _appLocked = true;
    notifyListeners();
}
