// The media cache of LocalDb: indexes, sealed images, media parts and eviction.
#include "storage/local_db.h"

#include "api/detached.h"
#include "storage/blob_store.h"
#include "storage/raw_media_writer.h"
#include "storage/storage_logging.h"
#include "api/json.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString imageIndexName = QStringLiteral("imgindex");
const QString mediaIndexName = QStringLiteral("medindex");

QString imageEntry(const QString &id) { return QStringLiteral("img/") + id; }
// Part 3 of media "a12" is "med/a12/3". loadIndexes splits the name on "/" and expects exactly
// three pieces, so an id must not contain a slash.
QString mediaPart(const QString &id, qint64 part) {
    return QStringLiteral("med/") + id + QLatin1Char('/') + QString::number(part);
}

// Kept in ascending order, since choicesUpTo offers them in this order. The last one must stay
// equal to largestChoice.
constexpr qint64 choices[] = {104857600,   262144000,   524288000,   1073741824,   2147483648,
                              5368709120,  10737418240, 26843545600, 53687091200, 107374182400};
constexpr qint64 largestChoice = 107374182400;
// 5 GiB, used when neither the user nor the account sets a limit.
constexpr qint64 defaultLimit = 5368709120;

// A field of an index row: a number whose value, fraction dropped, lies
// between 0 and the largest byte count the store deals with.
std::optional<qint64> rowField(const Json &element) {
    if (!element.is_number())
        return std::nullopt;
    const double value = std::trunc(element.get<double>());
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // check comes before the cast because converting an out-of-range double to an integer is
    // undefined.
    if (!(value >= 0 && value <= static_cast<double>(LocalDb::unlimited)))
        return std::nullopt;
    return static_cast<qint64>(value);
}

// Reads the rows of an index entry: members whose value is a list of
// shortest to longest fields. A member of another shape is skipped; a row
// with a field that is not a usable number is dropped and counted.
template <typename MakeRow>
int readIndex(const std::optional<Json> &stored, std::size_t shortest, std::size_t longest, MakeRow makeRow) {
    int dropped = 0;
    // A missing index counts as zero dropped rows, so a new store is not reported as damaged.
    if (!stored || !stored->is_object())
        return dropped;
    for (const auto &[id, value] : stored->items()) {
        // The length check is what lets makeRow index its fields up to the shortest length without
        // checking again.
        if (!value.is_array() || value.size() < shortest || value.size() > longest)
            continue;
        std::vector<qint64> fields;
        for (const auto &element : value) {
            const std::optional<qint64> field = rowField(element);
            if (!field)
                break;
            fields.push_back(*field);
        }
        // A bad field ended the loop early, so the counts differ: [10, "x"] yields one field out
        // of two and the row is dropped.
        if (fields.size() == value.size())
            makeRow(toQString(id), fields);
        else
            ++dropped;
    }
    return dropped;
}

// value x multiplier / divisor rounded to the nearest integer (halves away
// from zero; value >= 0), without overflowing: the quotient and the remainder
// of value / divisor are scaled apart. Results past unlimited are unlimited.
qint64 scaledRounded(qint64 value, qint64 multiplier, qint64 divisor) {
    // For 5000000000 x 2097152 / 1953125, whole is 2560 and rest is 0, giving 5368709120.
    // Multiplying first would pass the range of qint64 for large values.
    const qint64 whole = value / divisor;
    const qint64 rest = value % divisor;
    if (whole > LocalDb::unlimited / multiplier)
        return LocalDb::unlimited;
    return std::min(whole * multiplier + (rest * multiplier + divisor / 2) / divisor, LocalDb::unlimited);
}

} // namespace

qint64 LocalDb::now() const { return _clock.now().toMSecsSinceEpoch(); }

// Only a parsing error is handled here; a storage error still reaches the caller. An entry that
// does not open was already deleted by readSealed and reads as none.
QCoro::Task<std::optional<Json>> LocalDb::readIndexEntry(QString name) {
    try {
        co_return co_await readJson(name);
    } catch (const Json::exception &error) {
        qCWarning(lcStorage) << "cache index is not JSON, rebuilding it:" << name << error.what();
    }
    // Reached only after the catch: co_await is not allowed inside an exception handler, so the
    // deletion has to wait until here.
    co_await remove(name);
    co_return std::nullopt;
}

// Both indexes are read before the folder is listed, because the listing is judged against them: a
// media part without a row is deleted, while an image without a row gets a new one. open() awaits
// this before it hands the store out.
QCoro::Task<> LocalDb::loadIndexes() {
    const int droppedImages =
        readIndex(co_await readIndexEntry(imageIndexName), 2, 2, [this](const QString &id, const std::vector<qint64> &f) {
            _images.insert(id, CacheRow{f[0], f[1]});
        });
    const int droppedMedia =
        readIndex(co_await readIndexEntry(mediaIndexName), 4, 5, [this](const QString &id, const std::vector<qint64> &f) {
            // A four-field row leaves the flag empty, which isRawMedia reads as not raw.
            _media.insert(id, CacheRow{f[0], f[1], f[2], f[3], f.size() == 5 ? std::optional(f[4]) : std::nullopt});
        });
    if (droppedImages + droppedMedia > 0)
        qCWarning(lcStorage) << "cache index rows unreadable, dropped:" << droppedImages << "images," << droppedMedia
                             << "media";

    // Set whenever the rows in memory differ from the saved index, so that the corrected index
    // gets written back.
    bool rebuilt = droppedImages + droppedMedia > 0;
    // Every entry's size in one look at the folder: a store holds thousands.
    const QList<std::pair<QString, qint64>> entries = co_await _store->keysAndLengths();
    for (const auto &entry : entries) {
        const QString &name = entry.first;
        const qint64 length = entry.second;
        if (name.startsWith(QLatin1String("med/"))) {
            // Parts of media that never got indexed (a writer that did not finish).
            const QStringList pieces = name.split(QLatin1Char('/'));
            if (pieces.size() != 3 || !_media.contains(pieces[1]))
                co_await _store->remove(name);
            continue;
        }
        // The reserved entry is neither counted nor deleted; without this test a short one would
        // be removed as cut short.
        if (name == QLatin1String("_key"))
            continue;
        const bool image = name.startsWith(QLatin1String("img/"));
        const QString id = image ? name.sliced(4) : QString();
        if (length < sealOverhead) {
            // Cut short: it can never open.
            qCWarning(lcStorage) << "entry shorter than its seal, deleting it:" << name;
            co_await _store->remove(name);
            // The removal stands first in the condition: after "rebuilt ||" it would be skipped
            // once the flag is set, and the stale row would stay.
            rebuilt = _images.remove(id) > 0 || rebuilt;
        } else if (!image) {
            // This is the sealed size, the same figure land() records. The two index entries are
            // counted here as well.
            _sizes.insert(name, length);
        } else if (!_images.contains(id)) {
            // An image whose row was lost (a damaged index, a crash before the
            // index was saved) is counted again, as used longest ago.
            _images.insert(id, CacheRow{length - sealOverhead, 0});
            rebuilt = true;
        }
    }
    if (rebuilt)
        scheduleIndexSave();
}

Json LocalDb::indexJson(const CacheIndex &index) const {
    Json object = Json::object();
    for (auto row = index.cbegin(); row != index.cend(); ++row) {
        Json fields = Json::array({row->size, row->lastAccess});
        // The index is recognised by its address, so callers must pass the member itself. A copy
        // of _media would be written with two fields per row, and readIndex would skip all of
        // those rows at the next start.
        if (&index == &_media) {
            fields.push_back(row->parts);
            fields.push_back(row->kind);
            if (row->rawFlag)
                fields.push_back(*row->rawFlag);
        }
        object[toStdString(row.key())] = std::move(fields);
    }
    return object;
}

void LocalDb::scheduleIndexSave() {
    // The shared pointer is taken when the timer fires and goes into the detached save. It
    // requires the store to be owned by a shared_ptr already, which open() sees to before calling
    // loadIndexes.
    _indexSave = _clock.singleShot(indexSaveDelay, [this] {
        runDetached(saveIndexesKeepingAlive(shared_from_this()), lcStorage(), "cache index not saved:");
    });
}

// Static with the pointer by value: the coroutine's frame then owns a reference until the save
// ends, whereas a member coroutine would hold only a bare this.
QCoro::Task<> LocalDb::saveIndexesKeepingAlive(std::shared_ptr<LocalDb> self) { co_await self->saveIndexes(); }

QCoro::Task<> LocalDb::saveIndexes() {
    // The save below covers what the delayed one would have written. Cancelling comes before the
    // first suspension, so a save scheduled while the writes run is kept.
    _indexSave.cancel();
    // Each index is taken when its own write starts; writes of one entry land
    // in order, so saves never overtake each other.
    co_await writeJson(imageIndexName, indexJson(_images));
    co_await writeJson(mediaIndexName, indexJson(_media));
}

bool LocalDb::isCached(const QString &id) const { return _images.contains(id) || _media.contains(id); }

bool LocalDb::isRawMedia(const QString &id) const {
    const auto row = _media.constFind(id);
    return row != _media.cend() && row->rawFlag == 1;
}

qint64 LocalDb::structuredBytes() const {
    qint64 total = 0;
    for (const qint64 size : _sizes)
        total += size;
    return total;
}

// Structured entries are subtracted because evict cannot free them; cached ones are not, since it
// can. With a limit of 104857600, an image may take up to 26214400 bytes and other media up to
// 52428800, or less if structured entries leave less. Empty content is refused.
bool LocalDb::canStore(qint64 bytes, bool image) const {
    return bytes > 0 && bytes <= _limit / (image ? 4 : 2) && bytes <= _limit - structuredBytes();
}

qint64 LocalDb::usedBytes() const {
    qint64 total = structuredBytes();
    for (const auto &row : _images)
        total += row.size;
    for (const auto &row : _media)
        total += row.size;
    return total;
}

qint64 LocalDb::cachedBytes(const QString &id) const {
    // An id absent from an index yields a default row of size 0, so an unknown id gives 0.
    return _images.value(id).size + _media.value(id).size;
}

LocalUsage LocalDb::usage() const {
    LocalUsage usage;
    for (auto entry = _sizes.cbegin(); entry != _sizes.cend(); ++entry)
        (entry.key().startsWith(QLatin1String("conv/")) ? usage.conversations : usage.other) += entry.value();
    for (const auto &row : _images)
        usage.images += row.size;
    for (const auto &row : _media) {
        // The saved index holds these ordinals, so renumbering MediaKind would move media already
        // stored into another figure.
        switch (static_cast<MediaKind>(row.kind)) {
        case MediaKind::audio: usage.audio += row.size; break;
        case MediaKind::document: usage.documents += row.size; break;
        case MediaKind::video: usage.video += row.size; break;
        }
    }
    usage.limit = _limit;
    return usage;
}

// The row is added only after the file has landed. If the process stops in between, loadIndexes
// finds the file and counts it again.
QCoro::Task<> LocalDb::writeImage(QString id, QByteArray bytes) {
    if (!canStore(bytes.size(), true))
        co_return;
    const quint64 epoch = _epoch;
    co_await writeSealed(imageEntry(id), bytes);
    if (epoch != _epoch)
        co_return; // wiped meanwhile: the write was dropped, so nothing to index
    _images.insert(id, CacheRow{bytes.size(), now()});
    // The new row is already part of usedBytes, so no extra is passed. Naming the id keeps the
    // image just written from being evicted itself.
    co_await evict(0, id);
    scheduleIndexSave();
}

QCoro::Task<std::optional<QByteArray>> LocalDb::readImage(QString id) {
    if (!_images.contains(id))
        co_return std::nullopt;
    std::optional<QByteArray> bytes = co_await readSealed(imageEntry(id));
    // readSealed has already deleted a file that does not open, so its row goes too. Otherwise the
    // row is looked up again, because it may have been dropped while the read was suspended.
    if (!bytes)
        _images.remove(id);
    else if (const auto row = _images.find(id); row != _images.end())
        row->lastAccess = now();
    scheduleIndexSave();
    co_return bytes;
}

QCoro::AsyncGenerator<QByteArray> LocalDb::readMedia(QString id) {
    const auto row = _media.constFind(id);
    if (row == _media.cend())
        throw LocalDbError("media not cached");
    // Raw parts are not sealed under the store key: readSealed would find them unopenable and
    // delete them.
    if (row->rawFlag == 1)
        throw LocalDbError("raw media: open it with its file key");
    // Copied out because the index may change while the generator is suspended, which would
    // invalidate the iterator.
    const qint64 parts = row->parts;
    _media[id].lastAccess = now();
    scheduleIndexSave();
    for (qint64 part = 0; part < parts; ++part) {
        std::optional<QByteArray> bytes = co_await readSealed(mediaPart(id, part));
        if (!bytes) {
            // Media lacking one part cannot be read through, so the remaining parts and the row
            // are dropped as well.
            co_await forget(id);
            throw LocalDbError("media chunk unreadable");
        }
        co_yield std::move(*bytes);
    }
}

// Walks the range part by part. With start 1048570 and length 10, it takes the last 6 bytes of
// part 0, then the first 4 of part 1. A length of 0 returns empty bytes without reading anything.
QCoro::Task<QByteArray> LocalDb::readRawPart(QString id, qint64 start, qint64 length) {
    QByteArray result;
    const qint64 end = start + length;
    for (qint64 position = start; position < end;) {
        const qint64 part = position / partSize;
        // One part is kept per id, so small successive reads within it touch the disk once.
        // Nothing suspends between this lookup, or the insert below, and the append, so the
        // iterator stays valid.
        auto cached = _rawParts.constFind(id);
        if (cached == _rawParts.cend() || cached->first != part) {
            std::optional<QByteArray> bytes = co_await _store->read(mediaPart(id, part));
            if (!bytes)
                throw LocalDbError("media part missing");
            cached = _rawParts.insert(id, {part, std::move(*bytes)});
        }
        const QByteArray &bytes = cached->second;
        const qint64 from = position - part * partSize;
        const qint64 to = std::min<qint64>(bytes.size(), end - part * partSize);
        // Also guarantees progress: an empty slice would leave position unchanged and the loop
        // would never end.
        if (from >= to)
            throw LocalDbError("media part short");
        result.append(QByteArrayView(bytes).sliced(from, to - from));
        position += to - from;
    }
    // Without this test, the operator[] below would create an empty row for an id that is not
    // indexed.
    if (isRawMedia(id)) {
        _media[id].lastAccess = now();
        scheduleIndexSave();
    }
    co_return result;
}

QCoro::Task<std::unique_ptr<RawMediaWriter>> LocalDb::rawWriter(QString id, MediaKind kind, qint64 size,
                                                                std::function<void(qint64)> onStored) {
    if (!canStore(size))
        co_return std::unique_ptr<RawMediaWriter>();
    // The old copy goes first, so that its size does not count when evict works out the room
    // needed.
    co_await dropFile(id);
    // Room is made before the first byte arrives.
    co_await evict(size, id);
    // dropFile cleared this already, but a read running during the awaits since then may have put
    // an old part back.
    _rawParts.remove(id);
    co_return std::unique_ptr<RawMediaWriter>(
        new RawMediaWriter(shared_from_this(), id, kind, size, std::move(onStored)));
}

QCoro::Task<bool> LocalDb::writeRawMedia(QString id, MediaKind kind, QCoro::AsyncGenerator<QByteArray> stream,
                                         qint64 size, std::function<void(qint64)> onStored) {
    std::unique_ptr<RawMediaWriter> writer = co_await rawWriter(id, kind, size, std::move(onStored));
    if (!writer)
        co_return false;
    std::exception_ptr failure;
    try {
        auto chunk = co_await stream.begin();
        for (; chunk != stream.end(); co_await ++chunk)
            co_await writer->add(*chunk);
        // Inside the try, so that a failure to finish also leads to abort().
        co_await writer->finish();
    } catch (...) {
        failure = std::current_exception();
    }
    // Handled outside the catch because abort() must be awaited; the first error is raised again
    // once the parts are gone.
    if (failure) {
        co_await writer->abort();
        std::rethrow_exception(failure);
    }
    co_return true;
}

QCoro::Task<> LocalDb::dropFile(QString id) {
    _rawParts.remove(id);
    if (_images.remove(id) > 0)
        co_await remove(imageEntry(id));
    if (const auto row = _media.constFind(id); row != _media.cend()) {
        const qint64 parts = row->parts;
        // The row goes before the files, so no new readMedia starts on media being deleted. The
        // part count is copied first because erasing invalidates the iterator.
        _media.erase(row);
        for (qint64 part = 0; part < parts; ++part)
            co_await remove(mediaPart(id, part));
    }
}

QCoro::Task<> LocalDb::forget(QString id) {
    if (!isCached(id))
        co_return;
    co_await dropFile(id);
    scheduleIndexSave();
}

QCoro::Task<> LocalDb::clearMedia() {
    // The ids are collected first because dropFile modifies both indexes and suspends, which would
    // break a walk over them.
    QStringList unpinned;
    for (const CacheIndex *index : {&_images, &_media}) {
        for (auto row = index->cbegin(); row != index->cend(); ++row) {
            if (!_pinned.contains(row.key()))
                unpinned.append(row.key());
        }
    }
    for (const QString &id : unpinned)
        co_await dropFile(id);
    co_await saveIndexes();
}

// extra is the size of content about to arrive, and keep is an id that is never chosen. Pinned ids
// go only when dropping the unpinned ones is not enough.
QCoro::Task<> LocalDb::evict(qint64 extra, QString keep) {
    qint64 total = usedBytes() + extra;
    if (total <= _limit)
        co_return;

    struct Candidate {
        // Points at a key inside the index, so nothing may suspend or change the indexes until the
        // victims are copied out.
        const QString *id;
        qint64 size;
        qint64 lastAccess;
        bool pinned;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(_images.size() + _media.size());
    for (const CacheIndex *index : {&_images, &_media}) {
        for (auto row = index->cbegin(); row != index->cend(); ++row)
            candidates.push_back({&row.key(), row->size, row->lastAccess, _pinned.contains(row.key())});
    }
    // Unpinned first; oldest access first within each group.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return std::tie(a.pinned, a.lastAccess) < std::tie(b.pinned, b.lastAccess);
    });
    // The walk drops files between its steps: keep its own copy of the ids.
    QStringList victims;
    // Eviction starts above the limit but goes down to 90% of it, so the next small write does not
    // trigger it again. With a limit of 1000 and a total of 1050, entries of 100 bring it to 950,
    // then 850: two are dropped.
    const double target = 0.9 * static_cast<double>(_limit);
    for (const Candidate &candidate : candidates) {
        if (static_cast<double>(total) <= target)
            break;
        if (*candidate.id == keep)
            continue;
        total -= candidate.size;
        victims.append(*candidate.id);
    }
    for (const QString &id : victims)
        co_await dropFile(id);
    scheduleIndexSave();
}

qint64 LocalDb::effectiveLimit() const {
    // The user's choice never exceeds the account's maximum. The constructor calls this from its
    // body because _limit is declared before the two members read here and would be initialised
    // too early.
    return _chosenLimit ? std::min(*_chosenLimit, _accountMax) : defaultFor(_accountMax);
}

QCoro::Task<> LocalDb::applyLimit() {
    // Set before evict, which measures against _limit.
    _limit = effectiveLimit();
    co_await evict();
    co_await saveIndexes();
}

QCoro::Task<> LocalDb::setCacheLimit(std::optional<qint64> bytes) {
    // None goes back to the default derived from the account's maximum.
    _chosenLimit = bytes;
    co_await applyLimit();
}

QCoro::Task<> LocalDb::setAccountMax(qint64 bytes) {
    if (bytes == _accountMax)
        co_return;
    _accountMax = bytes;
    co_await applyLimit();
}

qint64 LocalDb::accountLimit(std::optional<qint64> serverValue) {
    if (!serverValue || *serverValue < 0)
        return unlimited;
    // 5000000000 becomes 5368709120 (5 GiB), and 500000000 becomes 524288000 (500 MiB).
    const qint64 value = *serverValue;
    // Decimal gigabytes become GiB (x 2^30 / 10^9 = x 2^21 / 5^9), decimal
    // megabytes MiB (x 2^20 / 10^6 = x 2^14 / 5^6).
    const qint64 binary = value >= 1000000000 ? scaledRounded(value, 2097152, 1953125)
                                              : scaledRounded(value, 16384, 15625);
    // A quota of 50000000 converts to 52428800 and is raised to 104857600; a quota of 0 ends there
    // too.
    return std::max(binary, smallestAccountMax);
}

// A limited account defaults to its whole maximum, even when that is above 5 GiB.
qint64 LocalDb::defaultFor(qint64 accountMax) { return accountMax == unlimited ? defaultLimit : accountMax; }

QList<qint64> LocalDb::choicesUpTo(qint64 max) {
    QList<qint64> offered;
    for (const qint64 choice : choices) {
        if (choice <= max)
            offered.append(choice);
    }
    if (max == unlimited)
        offered.append(unlimited);
    // A maximum between two choices is offered itself: 3221225472 gives the choices up to
    // 2147483648, then 3221225472. Above the largest choice nothing is added, except for
    // unlimited.
    if (max < largestChoice && !offered.contains(max))
        offered.append(max);
    return offered;
}
