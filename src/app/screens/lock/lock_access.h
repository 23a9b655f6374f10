#pragma once

#include "api/clock.h"

#include <QCoroTask>
#include <QString>

// What the lock screens read and call of the application state's chat lock.
class LockAccess {
public:
    virtual ~LockAccess() = default;

    // A secret code is set (its verifier is known).
    virtual bool hasLockCode() const = 0;
    // Something is under lock: the app lock is on or some chats are locked.
    virtual bool locksAnything() const = 0;
    // The wait imposed after repeated wrong codes; zero when none runs.
    virtual Clock::Duration lockCodeWait() const = 0;
    // Checks a code; a wrong one counts towards the wait.
    virtual QCoro::Task<bool> checkLockCode(QString code) = 0;
    // Checks the account password with the service.
    virtual QCoro::Task<bool> checkPassword(QString password) = 0;
    virtual QCoro::Task<> setLockCode(QString code) = 0;

    virtual bool locksOpen() const = 0;
    virtual void openLocks() = 0;
    virtual void closeLocks() = 0;
    virtual void unlockApp() = 0;
    // A call rings, is set up, runs or recovers.
    virtual bool callInProgress() const = 0;
};
