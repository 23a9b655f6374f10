/*
 * Runs each keychain operation as one job under a turn for its key. read, write and remove take
 * the turn, set up a local job, await finish, and turn the error code into a result or, through
 * fail, into a SecureStorageError. The turn is held until the coroutine ends, so in read it also
 * covers the check of the keyring.
 */
#include "keychain_secure_storage.h"

#include "secret_service_state.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// Starts the job and waits for it to finish (it may finish inside start()).
QCoro::Task<> finish(QKeychain::Job &job) {
    bool done = false;
    // The flag catches a job that finishes inside start(); awaiting its signal afterwards would
    // not end.
    QObject::connect(&job, &QKeychain::Job::finished, &job, [&done] { done = true; });
    // The jobs are local variables of the callers, so they must not delete themselves.
    job.setAutoDelete(false);
    job.start();
    if (!done)
        co_await qCoro(&job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const char *operation, const QKeychain::Job &job) {
    throw SecureStorageError(QStringLiteral("secure storage %1 failed (%2): %3")
                                 .arg(QLatin1String(operation))
                                 .arg(job.error())
                                 .arg(job.errorString())
                                 .toStdString());
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
    const auto turn = co_await _order.turn(key);
    QKeychain::ReadPasswordJob job(_service);
    job.setKey(key);
    co_await finish(job);
    switch (job.error()) {
    case QKeychain::NoError:
        co_return job.textData();
    case QKeychain::EntryNotFound:
        // This throws when the absence cannot be relied on, so nullopt is returned only after the
        // check has passed.
        co_await ensureSecretsReadable();
        co_return std::nullopt;
    default:
        fail("read", job);
    }
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value) {
    const auto turn = co_await _order.turn(key);
    QKeychain::WritePasswordJob job(_service);
    job.setKey(key);
    job.setTextData(value);
    co_await finish(job);
    if (job.error() != QKeychain::NoError)
        fail("write", job);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key) {
    const auto turn = co_await _order.turn(key);
    QKeychain::DeletePasswordJob job(_service);
    job.setKey(key);
    co_await finish(job);
    // Removing a key that has no entry counts as done.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail("delete", job);
}
