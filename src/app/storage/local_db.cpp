#include "storage/local_db.h"

#include "crypto/secure_random.h"
#include "storage/blob_store.h"
#include "storage/entry_seal.h"
#include "storage/preferences.h"
#include "storage/secure_storage.h"
#include "storage/storage_logging.h"
#include "api/json.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <vector>

namespace {

const QString keyName = QStringLiteral("local_db_key");
const QString reservedEntry = QStringLiteral("_key");
const QString conversationPrefix = QStringLiteral("conv/");

bool isCacheEntry(const QString &name) {
    return name.startsWith(QLatin1String("img/")) || name.startsWith(QLatin1String("med/"));
}

// The plaintext of a sealed entry; none when it can never open: cut short,
// changed, or sealed under another key or name.
std::optional<QByteArray> openEntry(const QByteArray &key, QByteArray sealed, const QString &name) {
    if (sealed.size() < LocalDb::sealOverhead || !EntrySeal::openInPlace(key, sealed, name.toUtf8()))
        return std::nullopt;
    return sealed;
}

const char *describe(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &known) {
        return known.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

LocalDb::LocalDb(std::unique_ptr<BlobStore> store, QByteArray key, Clock &clock, std::optional<qint64> chosenLimit,
                 qint64 accountMax)
    : _store(std::move(store)), _limit(0), _key(std::move(key)), _chosenLimit(chosenLimit), _accountMax(accountMax),
      _clock(clock) {
    _limit = effectiveLimit();
}

LocalDb::~LocalDb() { _key.fill('\0'); }

QCoro::Task<std::shared_ptr<LocalDb>> LocalDb::open(Preferences &preferences, SecureStorage &secrets, Clock &clock,
                                                    OpenOptions options) {
    std::exception_ptr failure;
    try {
        const QString folder = options.folder.isEmpty() ? defaultBlobStoreFolder() : options.folder;
        auto store = co_await openBlobStore(folder);
        QByteArray key = co_await loadKey(*store, secrets, options.create);

        std::optional<qint64> chosen = preferences.getInt(QStringLiteral("cache_limit_bytes"));
        if (chosen && *chosen < smallestAccountMax)
            chosen.reset();
        const qint64 accountMax = preferences.getInt(QStringLiteral("cache_account_max")).value_or(unlimited);

        std::shared_ptr<LocalDb> db(new LocalDb(std::move(store), std::move(key), clock, chosen, accountMax));
        co_await db->loadIndexes();
        co_return db;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcStorage).noquote() << "base locale indisponible : " << describe(failure);
    co_return std::shared_ptr<LocalDb>();
}

QCoro::Task<QByteArray> LocalDb::loadKey(BlobStore &store, SecureStorage &secrets, bool create) {
    // A storage that cannot answer raises here: the store then stays closed
    // and untouched, and a later start tries again.
    const std::optional<QString> stored = co_await secrets.read(keyName);
    if (stored) {
        const auto decoded =
            QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw LocalDbError("the stored key is not valid Base64");
        if (decoded.decoded.size() == keySize)
            co_return decoded.decoded;
    }
    if (!create)
        throw LocalDbError("clé de la base locale introuvable");
    // The new key is stored before anything is deleted: a storage that
    // refuses it leaves the store as it was, and the key is never used unstored.
    QByteArray key = secureRandomBytes(keySize);
    co_await secrets.write(keyName, QString::fromLatin1(key.toBase64()));
    // Entries sealed under a lost key can never open again.
    co_await store.clear();
    co_return key;
}

QCoro::Task<> LocalDb::eraseUnopened(QString folder) {
    try {
        // g++ 12 destroys a temporary made by ?: inside co_await twice: name it first.
        const QString path = folder.isEmpty() ? defaultBlobStoreFolder() : folder;
        auto store = co_await openBlobStore(path);
        co_await debugEraseStore(*store);
    } catch (const std::exception &error) {
        qCWarning(lcStorage).noquote() << "copie locale non effacée : " << error.what();
    }
}

QCoro::Task<> LocalDb::debugEraseStore(BlobStore &store) {
    // Everything goes, leftovers and links included (never what a link points to).
    const QStringList kept{reservedEntry};
    co_await store.clear(kept);
}

QCoro::Task<std::optional<Json>> LocalDb::readJson(QString name) {
    const std::optional<QByteArray> bytes = co_await readSealed(name);
    if (!bytes)
        co_return std::nullopt;
    // The parser rejects text that is not UTF-8.
    co_return parseJson(*bytes);
}

QCoro::Task<> LocalDb::writeJson(QString name, const Json &value) {
    const QByteArray bytes = dumpJson(value);
    co_await writeSealed(name, bytes);
}

QCoro::Task<> LocalDb::remove(QString name) {
    const auto turn = co_await _writeOrder.turn(name);
    _sizes.remove(name);
    co_await _store->remove(name);
}

QCoro::Task<> LocalDb::wipe() {
    ++_epoch;
    _indexSave.cancel();
    _images.clear();
    _media.clear();
    _sizes.clear();
    _rawParts.clear();
    co_await debugEraseStore(*_store);
}

QCoro::Task<QList<qint64>> LocalDb::storedConversations() {
    QList<qint64> ids;
    const QStringList names = co_await _store->keys();
    for (const QString &name : names) {
        if (!name.startsWith(conversationPrefix))
            continue;
        bool ok = false;
        const qint64 id = QStringView(name).sliced(conversationPrefix.size()).toLongLong(&ok);
        if (ok)
            ids.append(id);
    }
    co_return ids;
}

QCoro::Task<> LocalDb::writeSealed(QString name, QByteArray plaintext) {
    const quint64 epoch = _epoch;
    // The turn is taken before sealing: writes of one name land in the order
    // they were issued, even when an earlier one spends longer on the worker.
    const auto turn = co_await _writeOrder.turn(name);
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray nonce = EntrySeal::freshNonce();
    QByteArray sealed;
    if (plaintext.size() > workerThreshold)
        sealed = co_await QtConcurrent::run(&EntrySeal::seal, _key, nonce, plaintext, nameBytes);
    else
        sealed = EntrySeal::seal(_key, nonce, plaintext, nameBytes);
    co_await land(name, sealed, epoch);
}

QCoro::Task<> LocalDb::writeSealedAll(QList<std::pair<QString, EntryContent>> entries) {
    if (entries.isEmpty())
        co_return;
    const quint64 epoch = _epoch;
    // Turns taken in the names' order: two batches never wait for each other in a circle.
    QStringList names;
    for (const auto &[name, content] : entries) {
        if (name == reservedEntry)
            throw LocalDbError("the entry name _key is reserved");
        names.append(name);
    }
    names.sort();
    names.removeDuplicates();
    std::vector<KeyedLock::Turn> turns;
    turns.reserve(names.size());
    for (const QString &name : names) {
        KeyedLock::Turn turn = co_await _writeOrder.turn(name);
        turns.push_back(std::move(turn));
    }
    if (epoch != _epoch)
        co_return; // the store was wiped since this write was issued
    // The nonces come from this thread: the random generator keeps state per
    // thread, which the pool's threads would leave behind.
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < entries.size(); ++i)
        last.insert(entries[i].first, i);
    QList<std::pair<QString, BlobStore::Content>> files;
    files.reserve(last.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        auto &[name, content] = entries[i];
        if (last.value(name) != i)
            continue;  // of a name given twice, the last content stays
        auto seal = [key = _key, nonce = EntrySeal::freshNonce(), nameBytes = name.toUtf8(),
                     content = std::move(content)]() -> std::optional<QByteArray> {
            const std::optional<QByteArray> plaintext = content();
            if (!plaintext)
                return std::nullopt;
            return EntrySeal::seal(key, nonce, *plaintext, nameBytes);
        };
        files.append({name, std::move(seal)});
    }
    entries.clear();
    names.clear();
    for (const auto &[name, content] : files)
        names.append(name);
    const QList<std::optional<qint64>> sizes = co_await _store->writeAll(std::move(files));
    // A wipe that began while the files were written removes them: they are not counted.
    if (epoch != _epoch)
        co_return;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (isCacheEntry(names[i]))
            continue;
        if (sizes[i])
            _sizes.insert(names[i], *sizes[i]);
        else
            _sizes.remove(names[i]);
    }
}

QCoro::Task<> LocalDb::writeRaw(QString name, QByteArray bytes) {
    const quint64 epoch = _epoch;
    const auto turn = co_await _writeOrder.turn(name);
    co_await land(name, bytes, epoch);
}

QCoro::Task<> LocalDb::land(QString name, QByteArray bytes, quint64 epoch) {
    if (name == reservedEntry)
        throw LocalDbError("the entry name _key is reserved");
    if (epoch != _epoch)
        co_return; // the store was wiped since this write was issued
    co_await _store->write(name, bytes);
    // A wipe that began while the file was written removes it: it is not counted.
    if (!isCacheEntry(name) && epoch == _epoch)
        _sizes.insert(name, bytes.size());
}

QCoro::Task<std::optional<QByteArray>> LocalDb::readSealed(QString name) {
    std::optional<QByteArray> sealed = co_await _store->read(name);
    if (!sealed)
        co_return std::nullopt;
    const qsizetype sealedSize = sealed->size();
    std::optional<QByteArray> plaintext;
    if (sealedSize > workerThreshold)
        plaintext = co_await QtConcurrent::run(&openEntry, _key, std::move(*sealed), name);
    else
        plaintext = openEntry(_key, std::move(*sealed), name);
    if (!plaintext)
        co_await dropUnopenable(name, sealedSize);
    co_return plaintext;
}

QCoro::Task<> LocalDb::readSealedEach(QStringList names, EntryUse use) {
    // The sealed size of each entry that did not open, by its place; -1 for the others.
    const auto unopened = std::make_shared<std::vector<qsizetype>>(std::size_t(names.size()), -1);
    BlobStore::Use openAndUse = [key = _key, names, unopened, use = std::move(use)](qsizetype place,
                                                                                 std::optional<QByteArray> content) {
        if (content) {
            const qsizetype sealedSize = content->size();
            content = openEntry(key, std::move(*content), names[place]);
            if (!content)
                (*unopened)[std::size_t(place)] = sealedSize;
        }
        use(place, std::move(content));
    };
    co_await _store->readEach(names, std::move(openAndUse));
    for (qsizetype place = 0; place < names.size(); ++place) {
        if (const qsizetype sealedSize = (*unopened)[std::size_t(place)]; sealedSize >= 0)
            co_await dropUnopenable(names[place], sealedSize);
    }
}

QCoro::Task<> LocalDb::dropUnopenable(QString name, qsizetype sealedSize) {
    if (sealedSize < sealOverhead)
        qCWarning(lcStorage) << "entry shorter than its seal, deleting it:" << name;
    else  // a wrong key, a changed file or another entry's file
        qCWarning(lcStorage) << "entry does not open, deleting it:" << name;
    co_await remove(name);
}
