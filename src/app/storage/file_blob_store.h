#pragma once

#include "storage/blob_store.h"

// The blob store over one folder. A write goes to "<file>.<counter>.tmp",
// is flushed to disk and renamed over the key's file. Deleting never follows
// a symbolic link.
class FileBlobStore final : public BlobStore {
public:
    explicit FileBlobStore(QString folder);

    QCoro::Task<> write(QString key, QByteArray bytes) override;
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QStringList> keys() override;
    QCoro::Task<qint64> length(QString key) override;
    QCoro::Task<> clear() override;

    const QString &folder() const { return _folder; }
    // The file that holds a key: every "/" becomes "~".
    QString fileOf(const QString &key) const;

private:
    QString _folder;
    quint64 _writes = 0;
};
