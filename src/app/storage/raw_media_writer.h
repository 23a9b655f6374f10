#pragma once

#include "storage/local_db.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

// Writes downloaded media into the cache as it arrives, in parts of 1 MiB of
// the attachment's own encrypted bytes (not sealed a second time). The media
// is indexed only once finish() saw exactly the announced size.
class RawMediaWriter {
public:
    RawMediaWriter(const RawMediaWriter &) = delete;
    RawMediaWriter &operator=(const RawMediaWriter &) = delete;

    QCoro::Task<> add(QByteArray bytes);
    // Raises "fichier incomplet : ..." when the bytes added differ from the size.
    QCoro::Task<> finish();
    // Deletes the parts written so far.
    QCoro::Task<> abort();

    qint64 bytesAdded() const { return _added; }

private:
    friend class LocalDb;
    RawMediaWriter(std::shared_ptr<LocalDb> db, QString id, MediaKind kind, qint64 size,
                   std::function<void(qint64)> onStored);

    QCoro::Task<> flush();
    QString partName(qint64 part) const;
    // True once the store was wiped after this writer began: its media
    // belongs to the data that the wipe removed.
    bool wipedSinceStart() const { return _db->_epoch != _epoch; }

    std::shared_ptr<LocalDb> _db;
    quint64 _epoch;
    QString _id;
    MediaKind _kind;
    qint64 _size;
    std::function<void(qint64)> _onStored;
    QByteArray _buffer;
    qint64 _parts = 0;
    qint64 _added = 0;
};
