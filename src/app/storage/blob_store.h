#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <optional>

// Plain key-to-bytes storage, one file per key, replaced atomically on write.
// It knows nothing of encryption: the local store seals what it hands over.
// Keys may hold "/" but never "~" or "\".
class BlobStore {
public:
    virtual ~BlobStore() = default;

    // Replaces the key's content; on failure the previous content stays whole.
    virtual QCoro::Task<> write(QString key, QByteArray bytes) = 0;
    // The new content of one key of a batch, made on a worker thread when its
    // turn comes (a batch never holds every content at once); none deletes the key.
    using Content = std::function<std::optional<QByteArray>()>;

    // Replaces the content of several keys at once, each atomically: should
    // the process or the machine stop midway, every key holds its previous
    // content or its new one, never part of either. The contents are made side
    // by side on the global thread pool, and each is written to disk as soon as
    // it is made. A content that cannot be made or written fails the batch, and
    // no key of it changes. All are on disk when the task ends. Gives each key's
    // new size, none for a key deleted.
    virtual QCoro::Task<QList<std::optional<qint64>>> writeAll(QList<std::pair<QString, Content>> entries) = 0;
    // The same with contents already made.
    QCoro::Task<> writeAll(QList<std::pair<QString, QByteArray>> entries);
    // None when the key has no file or it cannot be read.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
    // The content of one key of a batch read, as read() gives it, with the
    // key's place in the batch; used on a worker thread.
    using Use = std::function<void(qsizetype place, std::optional<QByteArray> content)>;
    // Reads several keys, each handed to `use` as soon as it is read, side by
    // side on the global thread pool (a batch never holds every content at
    // once: each may be freed once used). All are used when the task ends;
    // what a use raises, the task raises.
    virtual QCoro::Task<> readEach(QStringList keys, Use use) = 0;
    // A missing file is no error.
    virtual QCoro::Task<> remove(QString key) = 0;
    // Every key, in the order the file system lists them; temporary files are left out.
    virtual QCoro::Task<QStringList> keys() = 0;
    // The size in bytes; 0 when the file is missing or unreadable.
    virtual QCoro::Task<qint64> length(QString key) = 0;
    // Every key with its size, as keys() and length() give them, in one look at the folder.
    virtual QCoro::Task<QList<std::pair<QString, qint64>>> keysAndLengths() = 0;
    // Deletes everything in the store's folder (leftovers, folders and symbolic
    // links, never what a link points to) but the files of the keys kept.
    virtual QCoro::Task<> clear(QStringList keep) = 0;
    QCoro::Task<> clear() { return clear(QStringList()); }
};

// Contents already made, in the form a batch write takes.
QList<std::pair<QString, BlobStore::Content>> madeContents(QList<std::pair<QString, QByteArray>> entries);

// The store's folder under the application's data location.
QString defaultBlobStoreFolder();

// Opens (and creates, private to the user) the store over a folder.
QCoro::Task<std::unique_ptr<BlobStore>> openBlobStore(QString folder = defaultBlobStoreFolder());
