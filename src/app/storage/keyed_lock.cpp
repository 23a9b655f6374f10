/*
 * Hands each key's turn from one coroutine to the next: an absent key is taken without suspending,
 * while a present one queues the caller until a release resumes it.
 */
#include "storage/keyed_lock.h"

KeyedLock::Turn::Turn(Turn &&other) noexcept : _lock(std::exchange(other._lock, nullptr)), _key(std::move(other._key)) {}

KeyedLock::Turn::~Turn() {
    if (_lock)
        _lock->release(_key);
}

KeyedLock::Awaiter::~Awaiter() {
    if (_queued)
        _lock._queues[_key].erase(_place);
}

bool KeyedLock::Awaiter::await_ready() {
    if (_lock._queues.contains(_key))
        return false;
    // An empty list means the key is held with nobody waiting.
    _lock._queues.insert(_key, {});
    return true;
}

void KeyedLock::Awaiter::await_suspend(std::coroutine_handle<> waiter) {
    auto &queue = _lock._queues[_key];
    _waiter = waiter;
    _place = queue.insert(queue.end(), this);
    _queued = true;
}

KeyedLock::Turn KeyedLock::Awaiter::await_resume() { return Turn(&_lock, _key); }

void KeyedLock::release(const QString &key) {
    const auto found = _queues.find(key);
    if (found == _queues.end())
        return;
    if (found->empty()) {
        _queues.erase(found);
        return;
    }
    // The turn passes straight to the first waiter; the key stays busy.
    Awaiter *next = found->front();
    found->pop_front();
    // Cleared before resuming, as the awaiter may be destroyed during the resume and its
    // destructor would otherwise erase a place already popped.
    next->_queued = false;
    next->_waiter.resume();
}
