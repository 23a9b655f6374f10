#pragma once

#include "api/clock.h"
#include "api/json_fwd.h"
#include "storage/keyed_lock.h"

#include <QByteArray>
#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class BlobStore;
class Preferences;
class RawMediaWriter;
class SecureStorage;

// An error of the store's own state (a missing key, media that is not cached, ...).
class LocalDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The kind of a cached media, stored as its ordinal in the media index.
enum class MediaKind { audio = 0, document = 1, video = 2 };

// What the local store holds, in bytes, by kind.
struct LocalUsage {
    qint64 conversations = 0;
    qint64 images = 0;
    qint64 audio = 0;
    qint64 video = 0;
    qint64 documents = 0;
    qint64 other = 0;
    qint64 limit = 0;

    // The six byte figures; the limit is not part of it.
    qint64 total() const { return conversations + images + audio + video + documents + other; }
};

// The device's encrypted store of named entries, with the media cache inside.
//
// Every entry is one blob-store file sealed with AES-256-GCM under the store
// key (nonce, ciphertext, tag; the entry name is the associated data). The
// key lives in secure storage under "local_db_key", never in the folder.
// Entries over 64 KiB are sealed and opened on a worker thread; the file work
// itself runs on the blob store's own worker. An entry that can never open
// (cut short, changed, sealed under another key or name) is reported and
// deleted; a damaged cache index is rebuilt from the files on disk.
//
// Writes of one entry land in the order they were issued, and a write still in
// flight when the store is wiped never lands. Instances are shared: timers and
// background saves keep the store alive until they end.
class LocalDb : public std::enable_shared_from_this<LocalDb> {
public:
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype sealOverhead = 28;
    // Larger plaintexts (when sealing) and sealed files (when opening) go to the worker.
    static constexpr qsizetype workerThreshold = 65536;
    static constexpr qint64 partSize = 1048576;
    static constexpr qint64 unlimited = qint64(1) << 50;
    static constexpr qint64 smallestAccountMax = 104857600;
    static constexpr std::chrono::milliseconds indexSaveDelay{3000};

    struct OpenOptions {
        // Without create the store opens only under a key that already exists.
        bool create = true;
        QString folder;
    };

    // Opens the store (its folder defaults to the application's data
    // location). Any failure is logged and gives none; the caller then runs
    // without a local store. A secure storage that cannot answer gives none
    // too and changes nothing: neither the folder nor the stored key.
    static QCoro::Task<std::shared_ptr<LocalDb>> open(Preferences &preferences, SecureStorage &secrets, Clock &clock,
                                                      OpenOptions options);

    // Deletes every entry of the folder but "_key", without opening the store.
    // A failure is only logged.
    static QCoro::Task<> eraseUnopened(QString folder = {});
    static QCoro::Task<> debugEraseStore(BlobStore &store);

    ~LocalDb();
    LocalDb(const LocalDb &) = delete;
    LocalDb &operator=(const LocalDb &) = delete;

    // None when the entry is missing or does not open; text that is not
    // UTF-8 JSON raises the decoding error.
    QCoro::Task<std::optional<Json>> readJson(QString name);
    // The value is encoded before the task first suspends: a temporary is fine.
    // The reserved name "_key" is refused with LocalDbError.
    QCoro::Task<> writeJson(QString name, const Json &value);
    QCoro::Task<> remove(QString name);
    // An entry's bytes as they were given, for callers that encode and decode
    // entries themselves (on worker threads); none when missing or unopenable
    // (an entry that does not open is deleted).
    QCoro::Task<> writeSealed(QString name, QByteArray plaintext);
    // An entry's plaintext made on a worker thread when its turn comes; none
    // deletes the entry (madeContents() wraps plaintexts already made).
    using EntryContent = std::function<std::optional<QByteArray>()>;
    // Writes several entries at once, each made, sealed and written to disk as
    // soon as a worker is free (the entries are never all held at once, made
    // or sealed), and flushed to disk together: each lands whole or not at
    // all, and all are on disk when the task ends. Of a name given twice, the
    // last content stays.
    QCoro::Task<> writeSealedAll(QList<std::pair<QString, EntryContent>> entries);
    QCoro::Task<std::optional<QByteArray>> readSealed(QString name);
    // An entry of a batch read, as readSealed gives it, with the name's place
    // in the batch; used on a worker thread.
    using EntryUse = std::function<void(qsizetype place, std::optional<QByteArray> plaintext)>;
    // Several entries at once, each read, opened where it was read and handed
    // to `use` side by side on the global thread pool: a batch never holds
    // every entry at once. The entries that do not open are reported and
    // deleted once all were used.
    QCoro::Task<> readSealedEach(QStringList names, EntryUse use);
    // Empties the store: everything in the folder goes (links too, never what
    // they point to) but a file named "_key"; the key stays.
    QCoro::Task<> wipe();
    // The ids of the stored conversations ("conv/<id>").
    QCoro::Task<QList<qint64>> storedConversations();
    // The recorded on-disk size of a structured entry; 0 when none.
    qint64 storedBytes(const QString &name) const { return _sizes.value(name, 0); }

    // --- Media cache. Ids: "a<attachment id>" for files, "p<attachment id>" for posters.

    bool isCached(const QString &id) const;
    bool isRawMedia(const QString &id) const;
    bool canStore(qint64 bytes, bool image = false) const;
    qint64 usedBytes() const;
    qint64 cachedBytes(const QString &id) const;
    qint64 limit() const { return _limit; }
    LocalUsage usage() const;

    // Stores nothing (and raises nothing) when the image cannot fit.
    QCoro::Task<> writeImage(QString id, QByteArray bytes);
    QCoro::Task<std::optional<QByteArray>> readImage(QString id);
    // The opened parts of sealed media, in order.
    QCoro::AsyncGenerator<QByteArray> readMedia(QString id);
    // Bytes [start, start + length) of raw media, read from its parts.
    QCoro::Task<QByteArray> readRawPart(QString id, qint64 start, qint64 length);
    // None when media of that size cannot fit; otherwise room is made first.
    QCoro::Task<std::unique_ptr<RawMediaWriter>> rawWriter(QString id, MediaKind kind, qint64 size,
                                                           std::function<void(qint64)> onStored = {});
    // False when the media cannot fit; on an error the parts are deleted and the error raised.
    QCoro::Task<bool> writeRawMedia(QString id, MediaKind kind, QCoro::AsyncGenerator<QByteArray> stream,
                                    qint64 size, std::function<void(qint64)> onStored = {});
    QCoro::Task<> forget(QString id);
    // Drops every cached entry that is not pinned and saves the indexes.
    QCoro::Task<> clearMedia();
    QCoro::Task<> setCacheLimit(std::optional<qint64> bytes);
    QCoro::Task<> setAccountMax(qint64 bytes);

    // Cache ids evicted last and spared by clearMedia.
    const QSet<QString> &pinned() const { return _pinned; }
    void setPinned(QSet<QString> ids) { _pinned = std::move(ids); }

    // The account's cache maximum from its storage quota in bytes (decimal
    // units read as binary ones); unlimited without a quota.
    static qint64 accountLimit(std::optional<qint64> serverValue);
    static qint64 defaultFor(qint64 accountMax);
    static QList<qint64> choicesUpTo(qint64 max);

    // Saves both indexes now (the pending delayed save is cancelled).
    QCoro::Task<> saveIndexes();

private:
    friend class RawMediaWriter;

    struct CacheRow {
        qint64 size = 0;
        qint64 lastAccess = 0;
        qint64 parts = 0;
        qint64 kind = 0;
        // The fifth field of a media row; 1 marks raw media.
        std::optional<qint64> rawFlag;
    };
    using CacheIndex = QHash<QString, CacheRow>;

    LocalDb(std::unique_ptr<BlobStore> store, QByteArray key, Clock &clock, std::optional<qint64> chosenLimit,
            qint64 accountMax);

    static QCoro::Task<QByteArray> loadKey(BlobStore &store, SecureStorage &secrets, bool create);

    // Writes bytes as they are; parts of raw media are already encrypted.
    QCoro::Task<> writeRaw(QString name, QByteArray bytes);
    // Stores a write's bytes unless the store was wiped since it was issued.
    // The caller holds the name's turn.
    QCoro::Task<> land(QString name, QByteArray bytes, quint64 epoch);
    // Reports an entry that can never open and deletes it.
    QCoro::Task<> dropUnopenable(QString name, qsizetype sealedSize);

    QCoro::Task<> loadIndexes();
    // An index entry that is not JSON is reported and deleted: it reads as none.
    QCoro::Task<std::optional<Json>> readIndexEntry(QString name);
    Json indexJson(const CacheIndex &index) const;
    void scheduleIndexSave();
    static QCoro::Task<> saveIndexesKeepingAlive(std::shared_ptr<LocalDb> self);
    QCoro::Task<> dropFile(QString id);
    QCoro::Task<> evict(qint64 extra = 0, QString keep = {});
    QCoro::Task<> applyLimit();
    qint64 effectiveLimit() const;
    qint64 structuredBytes() const;
    qint64 now() const;

    std::unique_ptr<BlobStore> _store;
    qint64 _limit;
    QByteArray _key;
    std::optional<qint64> _chosenLimit;
    qint64 _accountMax;
    QSet<QString> _pinned;
    CacheIndex _images;
    CacheIndex _media;
    QHash<QString, qint64> _sizes;
    TimerHandle _indexSave;
    // The last raw part read, per media id.
    QHash<QString, std::pair<qint64, QByteArray>> _rawParts;

    Clock &_clock;
    KeyedLock _writeOrder;
    // Raised by every wipe: a write issued before it never lands.
    quint64 _epoch = 0;
};
