/*
 * Lets several coroutines wait for one load or download. The outcome is kept in fields and
 * announced by signals, so a waiter reads the fields first and awaits a signal only while the work
 * is unfinished. A failure is stored as an exception pointer and thrown again in each waiter that
 * asks for the result. Separately, a block stream can be wrapped to report its progress.
 */
#include "state/media_loads.h"

#include "storage/local_db.h"

#include <QCoroSignal>

QString mediaEntry(qint64 attachmentId) { return QLatin1Char('a') + QString::number(attachmentId); }

MediaKind cacheKindOf(const QString &mime) {
    if (mime.startsWith(QLatin1String("video/")))
        return MediaKind::video;
    if (mime.startsWith(QLatin1String("audio/")))
        return MediaKind::audio;
    return MediaKind::document;
}

std::shared_ptr<ByteLoad> ByteLoad::completed(QByteArray bytes) {
    auto load = std::make_shared<ByteLoad>();
    load->end(std::move(bytes), nullptr);
    return load;
}

std::shared_ptr<ByteLoad> ByteLoad::start(std::function<QCoro::Task<QByteArray>()> load) {
    auto shared = std::make_shared<ByteLoad>();
    run(shared, std::move(load));
    return shared;
}

// Both parameters are taken by value so that the coroutine's frame keeps the object and the
// callable, with its captures, alive until the load ends, even if every caller lets go.
QCoro::Task<> ByteLoad::run(std::shared_ptr<ByteLoad> self, std::function<QCoro::Task<QByteArray>()> load) {
    try {
        QByteArray bytes = co_await load();
        self->end(std::move(bytes), nullptr);
    } catch (...) {
        self->end({}, std::current_exception());
    }
}

// The fields are set before the signal because waiters resumed by it read them at once.
void ByteLoad::end(QByteArray bytes, std::exception_ptr error) {
    _bytes = std::move(bytes);
    _error = std::move(error);
    _finished = true;
    Q_EMIT ended();
}

QCoro::Task<QByteArray> ByteLoad::result() {
    // ended() is emitted once, so awaiting it after the end would never resume.
    if (!_finished)
        co_await qCoro(this, &ByteLoad::ended);
    if (_error)
        std::rethrow_exception(_error);
    QByteArray bytes = _bytes;
    co_return bytes;
}

void RawDownload::advance(qint64 bytes) {
    _stored = bytes;
    Q_EMIT storedChanged(bytes);
}

// storedChanged is emitted even though the count is unchanged: it wakes the waiters in reach(),
// which then see _finished and leave their loop.
void RawDownload::finish(bool storedWhole, std::exception_ptr error) {
    _finished = true;
    _storedWhole = storedWhole;
    _error = std::move(error);
    Q_EMIT storedChanged(_stored);
    Q_EMIT ended();
}

QCoro::Task<> RawDownload::reach(qint64 bytes) {
    // One signal may not be enough: waiting for 300 with 100 and then 200 stored goes round again.
    while (_stored < bytes && !_finished)
        co_await qCoro(this, &RawDownload::storedChanged);
}

QCoro::Task<bool> RawDownload::done() {
    if (!_finished)
        co_await qCoro(this, &RawDownload::ended);
    if (_error)
        std::rethrow_exception(_error);
    co_return _storedWhole;
}

namespace {

QCoro::AsyncGenerator<QByteArray> counting(QCoro::AsyncGenerator<QByteArray> stream, qint64 size,
                                           std::function<void(double)> progress) {
    qint64 sofar = 0;
    for (auto block = co_await stream.begin(); block != stream.end(); co_await ++block) {
        sofar += (*block).size();
        co_yield *block;
        // Runs once the consumer asks for the next block, so a block counts only after it was
        // taken. With size 200, blocks of 50 report 0.25, 0.5 and so on; surplus bytes stay at
        // 1.0.
        progress(std::clamp(double(sofar) / double(size), 0.0, 1.0));
    }
}

}  // namespace

QCoro::AsyncGenerator<QByteArray> countedStream(QCoro::AsyncGenerator<QByteArray> stream, qint64 size,
                                                std::function<void(double)> progress) {
    if (!progress || size < 1)
        return stream;
    return counting(std::move(stream), size, std::move(progress));
}
