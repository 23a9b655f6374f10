#pragma once

#include <QHash>
#include <QString>

#include <coroutine>
#include <list>

// Orders asynchronous operations per key on the event loop: an operation
// that holds the turn of a key runs alone for that key, and the waiting ones
// follow in the order they asked. Operations on other keys are not held up.
//
//   const auto turn = co_await lock.turn(name);
class KeyedLock {
public:
    KeyedLock() = default;
    KeyedLock(const KeyedLock &) = delete;
    KeyedLock &operator=(const KeyedLock &) = delete;

    // Held while alive; passes the turn to the next waiter when destroyed.
    class Turn {
    public:
        Turn(Turn &&other) noexcept;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn();

    private:
        friend class KeyedLock;
        Turn(KeyedLock *lock, QString key) : _lock(lock), _key(std::move(key)) {}
        KeyedLock *_lock;
        QString _key;
    };

    class Awaiter {
    public:
        Awaiter(KeyedLock &lock, QString key) : _lock(lock), _key(std::move(key)) {}
        // Movable only before it is awaited.
        Awaiter(Awaiter &&other) noexcept : _lock(other._lock), _key(std::move(other._key)) {}
        Awaiter &operator=(Awaiter &&) = delete;
        // A coroutine destroyed while it waits leaves the queue.
        ~Awaiter();

        bool await_ready();
        void await_suspend(std::coroutine_handle<> waiter);
        Turn await_resume();

    private:
        KeyedLock &_lock;
        QString _key;
        friend class KeyedLock;
        std::coroutine_handle<> _waiter;
        bool _queued = false;
        std::list<Awaiter *>::iterator _place;
    };

    Awaiter turn(const QString &key) { return Awaiter(*this, key); }
    bool busy(const QString &key) const { return _queues.contains(key); }

private:
    void release(const QString &key);

    // A key is present while some operation holds its turn; its list holds the waiters.
    QHash<QString, std::list<Awaiter *>> _queues;
};
