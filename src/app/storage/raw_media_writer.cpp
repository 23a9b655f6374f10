/*
 * Cuts an incoming byte stream into fixed-size parts and stores them through LocalDb, holding at
 * most one part in memory. The caller awaits add() for the chunks, then finish() to index the
 * media, or abort() to drop it. The epoch taken at construction is compared again before writing
 * and indexing, so a wipe in between leaves no new entry.
 */
#include "storage/raw_media_writer.h"

RawMediaWriter::RawMediaWriter(std::shared_ptr<LocalDb> db, QString id, MediaKind kind, qint64 size,
                               std::function<void(qint64)> onStored)
    : _db(std::move(db)), _epoch(_db->_epoch), _id(std::move(id)), _kind(kind), _size(size),
      _onStored(std::move(onStored)) {
    _buffer.reserve(LocalDb::partSize);
}

QString RawMediaWriter::partName(qint64 part) const {
    return QStringLiteral("med/") + _id + QLatin1Char('/') + QString::number(part);
}

QCoro::Task<> RawMediaWriter::add(QByteArray bytes) {
    _added += bytes.size();
    QByteArrayView rest(bytes);
    // One chunk may fill several parts: with 1 MiB parts, 2.5 MiB causes two flushes and leaves
    // 0.5 MiB buffered.
    while (!rest.isEmpty()) {
        const qsizetype room = LocalDb::partSize - _buffer.size();
        const qsizetype taken = std::min(room, rest.size());
        _buffer.append(rest.first(taken));
        rest = rest.sliced(taken);
        if (_buffer.size() == LocalDb::partSize)
            co_await flush();
    }
}

QCoro::Task<> RawMediaWriter::flush() {
    if (wipedSinceStart()) {
        _buffer.clear();
        co_return;
    }
    QByteArray part = std::exchange(_buffer, {});
    _buffer.reserve(LocalDb::partSize);
    co_await _db->writeRaw(partName(_parts), part);
    ++_parts;
    // The last part may be short, so the count is capped at the bytes added.
    if (_onStored)
        _onStored(std::min(_added, _parts * LocalDb::partSize));
}

QCoro::Task<> RawMediaWriter::finish() {
    if (!_buffer.isEmpty())
        co_await flush();
    if (_added != _size)
        throw LocalDbError(QStringLiteral("fichier incomplet : %1 octets sur %2").arg(_added).arg(_size).toStdString());
    if (wipedSinceStart())
        co_return; // the wipe erased the parts; indexing them would point at nothing
    _db->_media.insert(_id, LocalDb::CacheRow{_size, _db->now(), _parts, static_cast<qint64>(_kind), 1});
    co_await _db->evict(0, _id);
    co_await _db->saveIndexes();
}

QCoro::Task<> RawMediaWriter::abort() {
    // The bound includes _parts itself: a write that failed midway was not counted yet.
    for (qint64 part = 0; part <= _parts; ++part)
        co_await _db->remove(partName(part));
    _db->_rawParts.remove(_id);
}
