/*
 * Forwards each call of the lock screens to AppState unchanged, keeping no state of its own, so
 * all holders of such an object see the same locks.
 */
#include "screens/lock/app_lock_access.h"

#include "state/app_state.h"

bool AppLockAccess::hasLockCode() const { return _state.hasLockCode(); }

bool AppLockAccess::locksAnything() const { return _state.locksAnything(); }

bool AppLockAccess::callInProgress() const { return _state.callInProgress(); }

Clock::Duration AppLockAccess::lockCodeWait() const { return _state.lockCodeWait(); }

// Returns the state's task instead of awaiting it, so no coroutine here depends on this object
// afterwards.
QCoro::Task<bool> AppLockAccess::checkLockCode(QString code) { return _state.checkLockCode(std::move(code)); }

QCoro::Task<bool> AppLockAccess::checkPassword(QString password) {
    return _state.checkPassword(std::move(password));
}

QCoro::Task<> AppLockAccess::setLockCode(QString code) { return _state.setLockCode(std::move(code)); }

bool AppLockAccess::locksOpen() const { return _state.locksOpen(); }

void AppLockAccess::openLocks() { _state.openLocks(); }

void AppLockAccess::closeLocks() { _state.closeLocks(); }

void AppLockAccess::unlockApp() { _state.unlockApp(); }
