#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/crypto.h>

#include <utility>

// Runs cryptographic work on a thread of the pool. OpenSSL keeps state per
// thread (random generators, error queues): the pool's thread keeps none of it.
template <typename Work>
auto runCryptoWork(QThreadPool &pool, Work work) {
    return QtConcurrent::run(&pool, [work = std::move(work)]() mutable {
        auto result = work();
        OPENSSL_thread_stop();
        return result;
    });
}
