#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QThreadPool>

#include <stdexcept>

// The sealing of a file failed inside its worker ("chiffrement : ..."), or
// the worker went away before it answered ("chiffrement interrompu").
class SealingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Seals the windows of one encrypted attachment file on a thread of its own,
// so that encryption never blocks the event loop. The file key, nonce prefix
// and chunk count are copied in when it is made; each window moves to the
// thread and its sealed chunks come back to the loop. The caller keeps one
// window in flight at a time. Destroying the worker lets the window in hand
// finish, then ends the thread.
class SealingWorker {
public:
    SealingWorker(QByteArray key, QByteArray prefix, qint64 total);
    ~SealingWorker();
    SealingWorker(const SealingWorker &) = delete;
    SealingWorker &operator=(const SealingWorker &) = delete;

    // The sealed chunks firstChunk, firstChunk + 1, ... of the window.
    QCoro::Task<QByteArray> seal(qint64 firstChunk, QByteArray window);

private:
    const QByteArray _key;
    const QByteArray _prefix;
    const qint64 _total;
    QThreadPool _thread;
};
