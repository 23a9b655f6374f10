// Getting attachments back: whole plaintexts shared by every screen that
// asks, decrypted streams, ranges of the encrypted file from the media cache
// or the service, downloads into the cache that later readers join, and the
// video player's source. Every download is bounded by what the attachment's
// declared size seals to, so a sender or service cannot make us hold more.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/detached.h"
#include "crypto/crypto_errors.h"
#include "crypto/e2ee_errors.h"
#include "crypto/e2ee_service.h"
#include "crypto/file_cipher.h"
#include "crypto/file_stream.h"
#include "crypto/plain_source.h"
#include "platform/loopback_media_server.h"
#include "platform/video_sources.h"
#include "state/app_state_logging.h"
#include "state/media_loads.h"
#include "storage/local_db.h"
#include "api/json.h"

#include <QPointer>

#include <utility>

namespace {

// Range reads this far ahead of a running cache download wait for it.
constexpr qint64 reachWindow = 4194304;

// The download as it arrives: asks cancelled before each block and reports
// the bytes received so far.
ByteStream receiving(ByteStream chunks, AppState::CancelTest cancelled, std::shared_ptr<RawDownload> download) {
    // Listeners get a running total and not block sizes: blocks of 100 and 50 bytes report 100,
    // then 150.
    qint64 received = 0;
    for (auto block = co_await chunks.begin(); block != chunks.end(); co_await ++block) {
        // An empty test means the download cannot be cancelled. The exception leaves through the
        // stream, so whoever is consuming it sees the cancellation as a failed read.
        if (cancelled && cancelled())
            throw StateError("remise en cache annulée");
        received += (*block).size();
        download->receive(received);
        co_yield *block;
    }
}

QCoro::Task<QByteArray> collect(ByteStream stream) {
    QByteArray whole;
    for (auto block = co_await stream.begin(); block != stream.end(); co_await ++block)
        whole.append(*block);
    co_return whole;
}

// The plaintext of a download, checked against the attachment's size.
ByteStream decrypting(ApiClient &api, qint64 attachmentId, QByteArray key, qint64 plainSize) {
    // The declared plain size sets the limit of the download through its sealed length. The client
    // is held by reference and has to outlive the stream.
    ApiClient::DownloadStream download = co_await api.downloadStream(attachmentId, FileCipher::sealedLength(plainSize));
    ByteStream plain = FileStream::openStream(key, plainSize, std::move(download.chunks));
    qint64 total = 0;
    for (auto block = co_await plain.begin(); block != plain.end(); co_await ++block) {
        total += (*block).size();
        co_yield *block;
    }
    // Blocks have been handed on before the total is known, so a wrong length shows only at the
    // end. A reader must not treat what it received as complete until the stream ends without an
    // exception.
    if (total != plainSize)
        throw FileFormatError(FileCipher::incompleteMessage);
}

// The cache entry of a poster this device made for a video without one.
QString posterEntry(qint64 videoId) { return QLatin1Char('p') + QString::number(videoId); }

// The decrypted video served to the player, range by range, from the cache
// or the service.
class RangeSource final : public PlainSource {
public:
    RangeSource(AppState &state, AttachmentRef attachment, QByteArray key)
        : _state(&state), _attachment(std::move(attachment)), _key(std::move(key)) {}

    qint64 size() const override { return _attachment.size; }
    QString mimeType() const override { return _attachment.mime; }
    void close() override { _closed = true; }
    bool isClosed() const override { return _closed; }

    QCoro::Task<QByteArray> read(qint64 start, qint64 end) override {
        // The pointer turns null when the application state goes, so it is tested instead of
        // keeping the state alive for a player. The key and the prefix are still read from this
        // object after the awaits, so the source has to outlive a running read.
        const QPointer<AppState> state = _state;
        const AttachmentRef attachment = _attachment;
        if (!state)
            throw StateError("media not cached");
        // Each range needs the prefix from the file's header to be decrypted. It is kept after the
        // first read, which spares later ranges that request.
        if (_prefix.isEmpty()) {
            const QByteArray header = co_await state->_sealedPart(attachment, 0, FileCipher::headerSize);
            _prefix = FileCipher::readPrefix(header);
        }
        // The fetch has its own pointer and tests it on every call, because the state can go
        // between two fetches of one range.
        FileStream::EncryptedFetch fetch = [state, attachment](qint64 offset, qint64 length) -> QCoro::Task<QByteArray> {
            if (!state)
                throw StateError("media not cached");
            co_return co_await state->_sealedPart(attachment, offset, length);
        };
        co_return co_await FileStream::openRange(_key, _prefix, attachment.size, start, end, fetch);
    }

private:
    QPointer<AppState> _state;
    const AttachmentRef _attachment;
    const QByteArray _key;
    QByteArray _prefix;
    // Closing sets this flag and nothing else; read() does not look at it, so a range already
    // being read goes on.
    bool _closed = false;
};

}  // namespace

// An image type that isStillImage() does not accept ends up as a document, and so falls under the
// size limit in _keepable().
QString AppState::mediaKindOf(const AttachmentRef &attachment) {
    if (isStillImage(attachment.mime))
        return QStringLiteral("photo");
    if (attachment.mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    if (attachment.mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audio");
    return QStringLiteral("document");
}

bool AppState::_keepable(const AttachmentRef &attachment) {
    // A size of zero or less is never kept. _ensureMedia() relies on this too, since it goes on to
    // divide by the sealed size.
    if (attachment.size < 1)
        return false;
    // Photos, videos and audio have no limit of their own here, only the store's canStore() in
    // _ensureMedia(). A document of exactly largestCachedDocument is still kept.
    return mediaKindOf(attachment) != QLatin1String("document") || attachment.size <= largestCachedDocument;
}

QByteArray AppState::_keyOf(const AttachmentRef &attachment) const {
    // A key recorded under the id wins over the one the attachment carries. Callers that know only
    // an id depend on this table alone.
    if (const auto found = _fileKeys.constFind(attachment.id); found != _fileKeys.cend())
        return *found;
    if (attachment.key)
        return QByteArray::fromBase64(attachment.key->toLatin1());
    throw StateError(QStringLiteral("clé du fichier %1 inconnue").arg(attachment.id).toStdString());
}

bool AppState::hasLocalCopy(const AttachmentRef &attachment) const {
    return _db && _db->isCached(mediaEntry(attachment.id));
}

bool AppState::mediaExpired(const AttachmentRef &attachment) const {
    // A purged file that can still be shown is not expired: a copy in the store or a load held in
    // memory, even one still running, is enough.
    return _account.purgedFileIds.contains(attachment.id) && !hasLocalCopy(attachment) &&
           !_byteLoads.contains(attachment.id);
}

void AppState::_forgetMedia(const QList<Message> &messages) {
    // A file that a message still loaded names stays: a message that went
    // never takes another one's file with it.
    QSet<qint64> named;
    for (const Message &message : messages)
        for (const AttachmentRef &attachment : message.attachments)
            named << attachment.id << attachment.thumbnailId;
    // An attachment without a thumbnail has 0 there, which names no file.
    named.remove(0);
    if (named.isEmpty())
        return;
    // The messages that went must already be out of _messages when this runs; otherwise they would
    // count as holding their own files and nothing would be dropped. clearConversation() therefore
    // passes the list that the removal returns.
    QSet<qint64> held;
    for (const QList<Message> &list : std::as_const(_messages))
        for (const Message &message : list)
            for (const AttachmentRef &attachment : message.attachments)
                for (const qint64 id : {attachment.id, attachment.thumbnailId})
                    if (named.contains(id))
                        held.insert(id);
    QStringList entries;
    for (const Message &message : messages) {
        for (const AttachmentRef &attachment : message.attachments) {
            // When a loaded message still names the file, its thumbnail is left alone as well.
            if (held.contains(attachment.id))
                continue;
            _byteLoads.remove(attachment.id);
            _posters.remove(attachment.id);
            // A file may have both its bytes and a poster made here. A thumbnail below has only
            // its bytes, since keepVideoPoster() writes nothing for a video that has one.
            entries << mediaEntry(attachment.id) << posterEntry(attachment.id);
            if (attachment.thumbnailId != 0 && !held.contains(attachment.thumbnailId)) {
                _byteLoads.remove(attachment.thumbnailId);
                _posters.remove(attachment.thumbnailId);
                entries << mediaEntry(attachment.thumbnailId);
            }
        }
    }
    if (!_db || entries.isEmpty())
        return;
    // The store and the list are parameters, not captures. The lambda object is gone when this
    // method returns while the coroutine may still run, and captures would go with it; parameters
    // are copied into the coroutine.
    auto forgetAll = [](std::shared_ptr<LocalDb> db, QStringList entries) -> QCoro::Task<> {
        for (const QString &entry : entries) {
            try {
                co_await db->forget(entry);
            } catch (const std::exception &) {
                // Dropping is best effort: an entry that cannot go is evicted later.
            }
        }
    };
    detach(forgetAll(_db, entries), "oubli des médias : ");
}

// Callers asking for the same id share one load, and its bytes stay in memory until _forgetMedia()
// drops them. The id alone is the key, so the first caller's way of loading serves
// attachmentBytes(), documentBytes() and audioBytes() alike.
QCoro::Task<QByteArray> AppState::_memoised(qint64 attachmentId, std::function<QCoro::Task<QByteArray>()> load) {
    std::shared_ptr<ByteLoad> shared = _byteLoads.value(attachmentId);
    if (!shared) {
        shared = ByteLoad::start(std::move(load));
        // A load that failed while starting is not entered; awaiting it below still throws its
        // error to this caller.
        if (!shared->failed())
            _byteLoads.insert(attachmentId, shared);
    }
    const QPointer<AppState> self(this);
    try {
        co_return co_await shared->result();
    } catch (...) {
        // A failed load is not kept: the next call tries again.
        if (self && _byteLoads.value(attachmentId) == shared)
            _byteLoads.remove(attachmentId);
        throw;
    }
}

QCoro::Task<QByteArray> AppState::_download(qint64 attachmentId, std::optional<qint64> plainSize) {
    // The reference carries nothing but the id, so the key must already be in _fileKeys;
    // videoPoster() records a thumbnail's key there before it loads.
    AttachmentRef attachment;
    attachment.id = attachmentId;
    const QByteArray key = _keyOf(attachment);
    if (plainSize) {
        // With a known size the file is decrypted as it arrives and its length is checked at the
        // end.
        ByteStream plain = decrypting(_api, attachmentId, key, *plainSize);
        co_return co_await collect(std::move(plain));
    }
    // Without a declared size (a poster) the whole file is bounded by what
    // the client reads whole at most.
    const QByteArray sealed = co_await _api.download(attachmentId);
    co_return FileCipher::decryptFile(key, sealed);
}

std::optional<qint64> AppState::_declaredSize(qint64 attachmentId) const {
    // Thumbnail ids are not searched, so a poster gets no size here and takes the whole-file way
    // in _download().
    for (const QList<Message> &list : _messages)
        for (const Message &message : list)
            for (const AttachmentRef &attachment : message.attachments)
                if (attachment.id == attachmentId)
                    return attachment.size;
    return std::nullopt;
}

QCoro::Task<QByteArray> AppState::attachmentBytes(qint64 attachmentId, bool keep) {
    const QPointer<AppState> self(this);
    // The account is noted when the call is made and compared after the download, which may end
    // under another one.
    const std::optional<qint64> owner = _account.me ? std::optional(_account.me->id) : std::nullopt;
    auto load = [self, attachmentId, keep, owner]() -> QCoro::Task<QByteArray> {
        const QString entry = mediaEntry(attachmentId);
        const std::shared_ptr<LocalDb> db = self ? self->_db : nullptr;
        // Without keep the store is neither read nor written, and the bytes live only in the
        // shared load.
        if (keep && db) {
            if (std::optional<QByteArray> cached = co_await db->readImage(entry))
                co_return *cached;
        }
        // The state may have gone during the read from the store, so the pointer is tested again
        // before it is used.
        if (!self)
            throw StateError("media not cached");
        const std::optional<qint64> size = self->_declaredSize(attachmentId);
        QByteArray bytes = co_await self->_download(attachmentId, size);
        // An account that signed out meanwhile had its store wiped: nothing of it lands there again.
        if (keep && db && self && self->_sameAccount(owner) && !bytes.isEmpty())
            self->detach(db->writeImage(entry, bytes), "cache d'image : ");
        co_return bytes;
    };
    co_return co_await _memoised(attachmentId, std::move(load));
}

QCoro::Task<QByteArray> AppState::documentBytes(AttachmentRef attachment) {
    const QPointer<AppState> self(this);
    auto load = [self, attachment]() -> QCoro::Task<QByteArray> {
        bool cached = false;
        try {
            // Goes through the store so that the file is there next time. False means it is not
            // kept, and the direct download below serves it instead.
            cached = self && co_await self->_ensureMedia(attachment);
            if (cached && self) {
                if (std::optional<QByteArray> bytes = co_await self->_cachedBytes(attachment))
                    co_return *bytes;
            }
        } catch (const std::exception &) {
            // The cache is an optimisation: the service still has the file.
        }
        if (!self)
            throw StateError("media not cached");
        // Also reached when the stored copy turned out to be unreadable: _cachedBytes() then gives
        // nothing instead of throwing.
        co_return co_await self->_download(attachment.id, attachment.size);
    };
    co_return co_await _memoised(attachment.id, std::move(load));
}

QCoro::Task<QByteArray> AppState::audioBytes(AttachmentRef attachment) {
    const QPointer<AppState> self(this);
    auto load = [self, attachment]() -> QCoro::Task<QByteArray> {
        try {
            if (self)
                co_await self->_ensureMedia(attachment);
            // Unlike documentBytes(), the result of _ensureMedia() is not looked at. When nothing
            // was stored, _cachedBytes() comes back empty and the service is asked.
            if (self) {
                if (std::optional<QByteArray> bytes = co_await self->_cachedBytes(attachment))
                    co_return *bytes;
            }
        } catch (const std::exception &) {
            // The cache is an optimisation: the service still has the file.
        }
        if (!self)
            throw StateError("media not cached");
        co_return co_await self->_download(attachment.id, attachment.size);
    };
    co_return co_await _memoised(attachment.id, std::move(load));
}

ByteStream AppState::_cachedPlain(AttachmentRef attachment) {
    const std::shared_ptr<LocalDb> db = _db;
    const QString entry = mediaEntry(attachment.id);
    if (!db || !db->isCached(entry))
        throw StateError("media not cached");
    // The store holds two forms. An entry that is not raw comes out of readMedia() ready to use; a
    // raw one is the encrypted file as the service sent it and is decrypted below.
    if (!db->isRawMedia(entry)) {
        ByteStream parts = db->readMedia(entry);
        for (auto part = co_await parts.begin(); part != parts.end(); co_await ++part)
            co_yield *part;
        co_return;
    }
    const QByteArray key = _keyOf(attachment);
    const QByteArray header = co_await db->readRawPart(entry, 0, FileCipher::headerSize);
    const QByteArray prefix = FileCipher::readPrefix(header);
    // Holds the store itself and not the state, so the fetch works for as long as the stream does.
    FileStream::EncryptedFetch fetch = [db, entry](qint64 offset, qint64 length) {
        return db->readRawPart(entry, offset, length);
    };
    // One part at a time, so a large video is never decrypted whole in memory. A file of two and a
    // half parts gives three blocks, the last one cut at attachment.size.
    for (qint64 start = 0; start < attachment.size; start += LocalDb::partSize) {
        const qint64 end = std::min(start + LocalDb::partSize, attachment.size);
        QByteArray plain = co_await FileStream::openRange(key, prefix, attachment.size, start, end, fetch);
        co_yield plain;
    }
}

QCoro::Task<std::optional<QByteArray>> AppState::_cachedBytes(AttachmentRef attachment) {
    bool corrupt = false;
    // Making the stream and reading it are both inside the try, so an exception from either gives
    // an empty result.
    try {
        ByteStream plain = _cachedPlain(attachment);
        co_return co_await collect(std::move(plain));
    } catch (const StateError &) {
    } catch (const LocalDbError &) {
    } catch (const FileFormatError &) {
        // Only damaged content marks the entry for removal; an absent entry or a store error
        // leaves it as it is. The flag is needed because C++ allows no co_await inside a catch
        // block.
        corrupt = true;
    }
    // A corrupt entry goes; the caller falls back to the service.
    if (corrupt && _db)
        co_await _db->forget(mediaEntry(attachment.id));
    co_return std::nullopt;
}

ByteStream AppState::_plainStream(AttachmentRef attachment) {
    // The source is chosen once, at the start. A cached copy that fails midway is not continued
    // from the service, because the reader already has its first blocks.
    ByteStream plain = hasLocalCopy(attachment) ? _cachedPlain(attachment)
                                                 : decrypting(_api, attachment.id, _keyOf(attachment), attachment.size);
    for (auto block = co_await plain.begin(); block != plain.end(); co_await ++block)
        co_yield *block;
}

QCoro::Task<QByteArray> AppState::_sealedPart(AttachmentRef attachment, qint64 start, qint64 length) {
    const QString entry = mediaEntry(attachment.id);
    const std::shared_ptr<LocalDb> db = _db;
    // An entry stored in the other form cannot give encrypted bytes, so for that one the range
    // comes from the service.
    if (db && db->isRawMedia(entry))
        co_return co_await db->readRawPart(entry, start, length);
    if (db) {
        // Waiting pays only when the download will soon get there. With 1,048,576 bytes stored the
        // limit is 5,242,880: a range starting at 5,000,000 waits, one at 6,000,000 goes straight
        // to the service.
        if (std::shared_ptr<RawDownload> running = _mediaLoads.value(entry);
            running && start < running->stored() + reachWindow) {
            co_await running->reach(start + length);
            // Tested again after the wait, because the download may have ended without the range
            // being stored. The service then answers below.
            if (db->isRawMedia(entry) || running->stored() >= start + length)
                co_return co_await db->readRawPart(entry, start, length);
        }
    }
    co_return co_await _api.downloadRange(attachment.id, start, length);
}

// True means the file is in the store. False means it is not kept: no store, not keepable, no
// room, or the account changed during the download. A failed or cancelled download throws instead.
QCoro::Task<bool> AppState::_ensureMedia(AttachmentRef attachment, CancelTest cancelled, ByteCount onBytes,
                                         UploadProgress onProgress) {
    if (!_db)
        co_return false;
    const QString entry = mediaEntry(attachment.id);
    if (_db->isCached(entry))
        co_return true;
    const qint64 sealedSize = FileCipher::sealedLength(attachment.size);
    if (!_keepable(attachment) || !_db->canStore(sealedSize))
        co_return false;
    // One download runs per entry, and later callers join it. Only the cancel test of the caller
    // that started it is asked; when that one cancels, those who joined get the exception too.
    std::shared_ptr<RawDownload> download = _mediaLoads.value(entry);
    if (!download) {
        download = std::make_shared<RawDownload>();
        // Entered before the work starts, since _fillEntry() removes it at the end. Entering it
        // afterwards could leave a finished download in the table.
        _mediaLoads.insert(entry, download);
        detach(_fillEntry(attachment, download, std::move(cancelled)), "remise en cache : ");
    }
    QList<QMetaObject::Connection> listeners;
    if (onProgress)
        listeners << QObject::connect(download.get(), &RawDownload::storedChanged, [onProgress, sealedSize](qint64 n) {
            // The fraction counts encrypted bytes written to the store, whereas onBytes gets those
            // received from the service.
            onProgress(double(n) / double(sealedSize));
        });
    if (onBytes)
        listeners << QObject::connect(download.get(), &RawDownload::received, onBytes);
    try {
        const bool stored = co_await download->done();
        // The download is shared and may outlive this call, so the caller's callbacks are
        // disconnected on both ways out.
        for (const QMetaObject::Connection &listener : listeners)
            QObject::disconnect(listener);
        co_return stored;
    } catch (...) {
        for (const QMetaObject::Connection &listener : listeners)
            QObject::disconnect(listener);
        throw;
    }
}

// Runs detached and catches everything, so that finish() is reached and those waiting in
// _ensureMedia() get a result or the error.
QCoro::Task<> AppState::_fillEntry(AttachmentRef attachment, std::shared_ptr<RawDownload> download,
                                   CancelTest cancelled) {
    const QPointer<AppState> self(this);
    const std::shared_ptr<LocalDb> db = _db;
    // Compared after the download: a file fetched for one account must not stay in the store once
    // another has signed in.
    const qint64 userId = _account.me ? _account.me->id : 0;
    const QString entry = mediaEntry(attachment.id);
    const qint64 sealedSize = FileCipher::sealedLength(attachment.size);
    bool stored = false;
    std::exception_ptr failure;
    try {
        ApiClient::DownloadStream answer = co_await _api.downloadStream(attachment.id, sealedSize);
        ByteStream chunks = receiving(std::move(answer.chunks), std::move(cancelled), download);
        std::function<void(qint64)> onStored = [download](qint64 bytes) { download->advance(bytes); };
        stored = co_await db->writeRawMedia(entry, cacheKindOf(attachment.mime), std::move(chunks), sealedSize,
                                            onStored);
        // The pointer is tested first, so _account is not read once the state is gone. The entry
        // is dropped before finish(), so nobody waiting is told that it is stored.
        if (stored && (!self || !_account.me || _account.me->id != userId)) {
            co_await db->forget(entry);
            stored = false;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed before finish() wakes those waiting; one that asks again at once then starts anew
    // instead of joining a finished download. The comparison leaves a newer download in place.
    if (self && _mediaLoads.value(entry) == download)
        _mediaLoads.remove(entry);
    download->finish(stored, failure);
}

QCoro::Task<QString> AppState::openVideoSource(AttachmentRef attachment, UploadProgress onProgress) {
    const QString entry = mediaEntry(attachment.id);
    const QPointer<AppState> self(this);
    // The player can read by ranges whenever encrypted bytes can be had, from a raw entry or from
    // the service. An entry in the other form skips this and is handed over as a stream below.
    if (!_db || !_db->isCached(entry) || _db->isRawMedia(entry)) {
        auto fillQuietly = [](QPointer<AppState> self, AttachmentRef attachment) -> QCoro::Task<> {
            if (self)
                co_await self->_ensureMedia(attachment);
        };
        // Started before the source is published, so the player's reads can follow the running
        // download through _sealedPart() instead of fetching the same bytes twice.
        detach(fillQuietly(self, attachment), "remise en cache : ");
        auto source = std::make_shared<RangeSource>(*this, attachment, _keyOf(attachment));
        try {
            co_return co_await publishPlainSource(source, videoExtension(attachment.mime));
        } catch (const std::exception &error) {
            // Not fatal: without the local player source, the video is prepared from a stream
            // below.
            qCWarning(lcState) << "lecteur local indisponible :" << error.what();
        }
        if (!self)
            throw StateError("media not cached");
    }
    bool cached = false;
    try {
        // Waits for the whole file, joining the download begun above if it still runs, and reports
        // its progress.
        cached = co_await _ensureMedia(attachment, {}, {}, onProgress);
    } catch (const std::exception &) {
        // Played from the service below.
    }
    if (cached && self && hasLocalCopy(attachment)) {
        bool unreadable = false;
        try {
            ByteStream plain = _cachedPlain(attachment);
            co_return co_await createVideoSource(std::move(plain), attachment.mime, attachment.id);
        } catch (const std::exception &) {
            unreadable = true;
        }
        // Removing the entry also sends _plainStream() below to the service; with it still there
        // the same unreadable copy would be chosen again.
        if (unreadable && self && _db)
            co_await _db->forget(entry);
    }
    if (!self)
        throw StateError("media not cached");
    ByteStream plain = countedStream(_plainStream(attachment), attachment.size, onProgress);
    co_return co_await createVideoSource(std::move(plain), attachment.mime, attachment.id);
}

QCoro::Task<std::optional<QByteArray>> AppState::videoPoster(AttachmentRef attachment) {
    const QPointer<AppState> self(this);
    // Posters are shared by the thumbnail's id if there is one, otherwise by the video's own id,
    // which is also what keepVideoPoster() uses.
    const qint64 key = attachment.thumbnailId != 0 ? attachment.thumbnailId : attachment.id;
    std::shared_ptr<ByteLoad> load = _posters.value(key);
    if (!load) {
        if (attachment.thumbnailId != 0) {
            // attachmentBytes() gets only an id, so the key has to be recorded before the load
            // starts. A key already known is not replaced.
            if (attachment.thumbnailKey && !_fileKeys.contains(attachment.thumbnailId))
                _fileKeys.insert(attachment.thumbnailId, QByteArray::fromBase64(attachment.thumbnailKey->toLatin1()));
            load = ByteLoad::start([self, id = attachment.thumbnailId]() -> QCoro::Task<QByteArray> {
                if (!self)
                    co_return QByteArray();
                co_return co_await self->attachmentBytes(id, true);
            });
        } else {
            // Without a thumbnail only the store is asked, for a poster made here earlier. Empty
            // bytes stand for none.
            load = ByteLoad::start([db = _db, entry = posterEntry(attachment.id)]() -> QCoro::Task<QByteArray> {
                if (!db)
                    co_return QByteArray();
                co_return (co_await db->readImage(entry)).value_or(QByteArray());
            });
        }
        // An empty answer is kept as well, so the store is not read again at each call;
        // keepVideoPoster() replaces it when a poster is made.
        _posters.insert(key, load);
    }
    const QByteArray bytes = co_await load->result();
    if (bytes.isEmpty())
        co_return std::nullopt;
    co_return bytes;
}

void AppState::keepVideoPoster(const AttachmentRef &attachment, QByteArray bytes) {
    // The thumbnail that came with the video takes precedence.
    if (attachment.thumbnailId != 0)
        return;
    // Takes the place of an earlier empty answer, so the next videoPoster() gets these bytes
    // without waiting for the store.
    _posters.insert(attachment.id, ByteLoad::completed(bytes));
    if (_db)
        detach(_db->writeImage(posterEntry(attachment.id), bytes), "aperçu vidéo : ");
    notifyListeners();
}

QCoro::Task<std::optional<AttachmentRef>> AppState::attachmentOf(StoredFile file) {
    const QList<Message> messages = _messages.value(file.conversationId);
    for (const Message &message : messages)
        for (const AttachmentRef &attachment : message.attachments)
            if (attachment.id == file.id && (attachment.key || _fileKeys.contains(attachment.id)))
                co_return attachment;
    if (!file.messageId)
        co_return std::nullopt;
    const QPointer<AppState> self(this);
    std::optional<AttachmentRef> found;
    try {
        // Asks for the newest message below id + 1: for message 57 that is before=58 with a limit
        // of 1, which gives 57 itself.
        const ApiClient::Query query{{QStringLiteral("before"), QString::number(*file.messageId + 1)},
                                     {QStringLiteral("limit"), QStringLiteral("1")}};
        const Json page =
            co_await _api.get(QStringLiteral("/api/conversations/%1/messages").arg(file.conversationId), query);
        if (!self || !page.is_array() || page.empty())
            co_return std::nullopt;
        const Message message = Message::fromJson(page.back());
        // If the message is gone, the page may hold an older one instead, so the id is compared.
        if (message.id != *file.messageId || !message.e2ee)
            co_return std::nullopt;
        const std::optional<Json> content = co_await e2ee().open(message);
        if (!self || !content)
            co_return std::nullopt;
        for (const Json &record : content->value("attachments", Json::array())) {
            const AttachmentRef attachment = AttachmentRef::fromJson(record);
            if (attachment.id == file.id && attachment.key) {
                // Recorded so that later calls which know only the id find the key.
                _fileKeys.insert(attachment.id, QByteArray::fromBase64(attachment.key->toLatin1()));
                found = attachment;
                break;
            }
        }
    } catch (const ApiException &error) {
        // A message this account may not read, or that no longer exists, means the file is not
        // found. Other service errors go to the caller, who could otherwise take an outage for an
        // absent file.
        if (error.status != 403 && error.status != 404)
            throw;
    } catch (const KeysReplacedException &) {
    } catch (const CryptoFormatException &) {
    } catch (const FileFormatError &) {
    }
    co_return found;
}
