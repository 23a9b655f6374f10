#pragma once

#include "storage/blob_store.h"

#include <QThreadPool>

// The blob store over one folder. A write goes to "<file>.<pid>-<counter>.tmp",
// is flushed to disk and renamed over the key's file, and the folder is
// flushed after the rename. Temporary files that a process no longer running
// left (it was killed mid-write) are removed when the store opens; those of a
// live process, which may be writing them, stay. Deleting never follows a
// symbolic link.
//
// The file work runs on a worker thread of the store's own, one operation at
// a time in the order they were asked, and each result comes back to the
// event loop: a write, a read or a delete of one key never overtakes an
// earlier one, and the loop never waits for the disk.
class FileBlobStore final : public BlobStore {
public:
    explicit FileBlobStore(QString folder);
    // Waits for the file work under way.
    ~FileBlobStore() override;

    QCoro::Task<> write(QString key, QByteArray bytes) override;
    // The new contents go to temporary files that are flushed to disk side by
    // side, then renamed side by side; the folder is flushed once at the end.
    using BlobStore::writeAll;
    QCoro::Task<QList<std::optional<qint64>>> writeAll(QList<std::pair<QString, Content>> entries) override;
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    // One job of the worker reads and uses them all: the event loop hears back once.
    QCoro::Task<> readEach(QStringList keys, Use use) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QStringList> keys() override;
    QCoro::Task<qint64> length(QString key) override;
    QCoro::Task<QList<std::pair<QString, qint64>>> keysAndLengths() override;
    using BlobStore::clear;
    QCoro::Task<> clear(QStringList keep) override;

    const QString &folder() const { return _folder; }
    // The file that holds a key: every "/" becomes "~".
    QString fileOf(const QString &key) const;

private:
    QString temporaryOf(const QString &target);

    static constexpr int writerCount = 16;
    static constexpr int flusherCount = 16;
    // Written files that wait, open, for their flush.
    static constexpr int unflushedLimit = 64;

    QString _folder;
    quint64 _writes = 0;
    QThreadPool _worker;
    // Write, then flush and rename, the files of one writeAll side by side.
    QThreadPool _writers;
    QThreadPool _flushers;
};
