/*
 * Lets the lock screens work against the LockAccess interface while AppState holds the real lock
 * state.
 */
#pragma once

#include "screens/lock/lock_access.h"

class AppState;

// The lock screens' view of the application state's chat lock and app lock.
class AppLockAccess final : public LockAccess {
public:
    explicit AppLockAccess(AppState &state) : _state(state) {}

    bool hasLockCode() const override;
    bool locksAnything() const override;
    Clock::Duration lockCodeWait() const override;
    QCoro::Task<bool> checkLockCode(QString code) override;
    QCoro::Task<bool> checkPassword(QString password) override;
    QCoro::Task<> setLockCode(QString code) override;
    bool locksOpen() const override;
    void openLocks() override;
    void closeLocks() override;
    void unlockApp() override;
    bool callInProgress() const override;

private:
    // Held by reference and not owned: the state has to outlive this object and the screens that
    // use it.
    AppState &_state;
};
