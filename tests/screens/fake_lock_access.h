#pragma once

#include "screens/lock/lock_access.h"

#include <chrono>

// The chat lock as the screens see it, held in memory: the lock state of the
// application is not built yet. The code "2468" is right; from the fifth
// wrong code on, each failure imposes a wait of 30 s.
class FakeLockAccess final : public LockAccess {
public:
    explicit FakeLockAccess(Clock &clock) : _clock(clock) {}

    bool codeSet = true;
    bool appLockOn = true;
    bool open = false;
    bool appUnlocked = false;
    bool call = false;
    int failures = 0;
    std::int64_t waitUntilMs = 0;
    QString storedCode;

    bool hasLockCode() const override { return codeSet; }
    bool locksAnything() const override { return appLockOn; }
    Clock::Duration lockCodeWait() const override {
        return Clock::Duration(std::max<std::int64_t>(waitUntilMs - _clock.monotonicMs(), 0));
    }
    QCoro::Task<bool> checkLockCode(QString code) override {
        if (code == u"2468") {
            failures = 0;
            co_return true;
        }
        if (++failures >= 5)
            waitUntilMs = _clock.monotonicMs() + 30000;
        co_return false;
    }
    QCoro::Task<bool> checkPassword(QString password) override { co_return password == u"correct horse"; }
    QCoro::Task<> setLockCode(QString code) override {
        storedCode = code;
        codeSet = true;
        co_return;
    }
    bool locksOpen() const override { return open; }
    void openLocks() override { open = true; }
    void closeLocks() override { open = false; }
    void unlockApp() override { appUnlocked = true; }
    bool callInProgress() const override { return call; }

private:
    Clock &_clock;
};
