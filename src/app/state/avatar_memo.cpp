/*
 * Keeps one future per key, so that running and finished loads are served from the same map.
 * Serial numbers tell apart entries that were stored under one key at different times.
 */
#include "state/avatar_memo.h"

#include <QCoroFuture>
#include <QPromise>

#include <memory>

QCoro::Task<QByteArray> AvatarMemo::get(QString key, Load load) {
    if (const auto found = _loads.constFind(key); found != _loads.constEnd()) {
        // Copied out because the map may change while this coroutine is suspended, which would
        // invalidate the iterator.
        const QFuture<QByteArray> shared = found->future;
        co_return co_await shared;
    }
    auto promise = std::make_shared<QPromise<QByteArray>>();
    const QFuture<QByteArray> future = promise->future();
    const quint64 serial = ++_serial;
    // Stored before the load is awaited, so that a call arriving meanwhile finds it.
    _loads.insert(key, Entry{future, serial});
    promise->start();
    try {
        promise->addResult(co_await load());
    } catch (...) {
        // Only this load's own entry goes: a newer one may have replaced it.
        if (const auto found = _loads.constFind(key); found != _loads.constEnd() && found->serial == serial)
            _loads.erase(found);
        promise->setException(std::current_exception());
    }
    promise->finish();
    // The future is finished by now, so this does not block; it rethrows a stored exception.
    co_return future.result();
}

void AvatarMemo::put(const QString &key, const QByteArray &bytes) {
    QPromise<QByteArray> promise;
    promise.start();
    promise.addResult(bytes);
    promise.finish();
    // The new serial protects these bytes: if load 1 is running and this stores entry 2, a failure
    // of load 1 leaves entry 2 in place.
    _loads.insert(key, Entry{promise.future(), ++_serial});
}
