#pragma once

#include "api/clock.h"

#include <QWidget>

#include <functional>

class LockAccess;

// Closes the opened locked chats after two minutes without a press, a key, a
// drag or a wheel turn anywhere in the application, unless a call goes on
// then. Hiding the window closes them at once.
class LockedChatsIdleWatch : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Duration idleLimit{120000};

    LockedChatsIdleWatch(LockAccess &access, Clock &clock, std::function<void()> idleAction, QWidget *child,
                         QWidget *parent = nullptr);
    ~LockedChatsIdleWatch() override;

    // Restarts the count while the locked chats are open.
    void activity();
    // The locks may have opened or closed.
    void stateChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void idle();

    LockAccess &_access;
    Clock &_clock;
    std::function<void()> _idleAction;
    TimerHandle _timer;
};
