/*
 * Hands each window to a pool of one thread and awaits the answer through a promise. The job owns
 * copies of all it uses, so it never reaches back into the worker object.
 */
#include "crypto/sealing_worker.h"

#include "crypto/file_cipher.h"

#include <QCoroFuture>
#include <QPromise>

#include <memory>

SealingWorker::SealingWorker(QByteArray key, QByteArray prefix, qint64 total)
    : _key(std::move(key)), _prefix(std::move(prefix)), _total(total) {
    _thread.setMaxThreadCount(1);
    _thread.setObjectName(QStringLiteral("file sealing"));
}

SealingWorker::~SealingWorker() { _thread.waitForDone(); }

QCoro::Task<QByteArray> SealingWorker::seal(qint64 firstChunk, QByteArray window) {
    // Shared because QPromise can only be moved, while a job held in a std::function must be
    // copyable.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> sealed = promise->future();
    promise->start();
    _thread.start([promise, key = _key, prefix = _prefix, total = _total, firstChunk, window = std::move(window)] {
        try {
            promise->addResult(FileCipher::sealChunks(key, prefix, firstChunk, total, window));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    try {
        // Awaiting a void view waits and rethrows the job's exception, but leaves the result in
        // place for takeResult below.
        QFuture<void> done(sealed);
        co_await done;
    } catch (const std::exception &error) {
        throw SealingError(std::string("chiffrement : ") + error.what());
    }
    if (sealed.resultCount() == 0)
        throw SealingError("chiffrement interrompu");
    co_return sealed.takeResult();
}
