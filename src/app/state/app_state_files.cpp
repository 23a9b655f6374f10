// Sending files and voice messages: each file gets a pending message at once,
// is stripped of metadata, sealed under a fresh file key while it uploads,
// and posted with its attachment record (which carries that key inside the
// sealed payload). What was sent is kept in the local media cache, so the
// sender never downloads it again.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "crypto/bytes_source.h"
#include "crypto/file_cipher.h"
#include "crypto/file_stream.h"
#include "crypto/secure_random.h"
#include "platform/video_posters.h"
#include "state/app_state_logging.h"
#include "state/image_metadata.h"
#include "state/media_loads.h"
#include "state/video_metadata.h"
#include "storage/local_db.h"
#include "storage/raw_media_writer.h"
#include "api/json.h"

#include <QPointer>

#include <cmath>

namespace {

// Length in bytes of the random key drawn for each upload. The same bytes go Base64-encoded into
// the attachment record.
constexpr qsizetype fileKeySize = 32;
// In bytes: 100 × 1024 × 1024, or 100 MiB. It caps image types even when the general upload limit
// is higher.
constexpr qint64 largestImageUpload = 104857600;
// Above this size a video is not read whole into memory to make a poster; the path-based attempt
// is then the only one.
constexpr qint64 largestPosterSource = 104857600;

const QHash<QString, QString> &mimeTable() {
    // Built on the first call and shared afterwards. Keys must be lower case and without the dot,
    // because mimeFor() lower-cases the extension before the lookup.
    static const QHash<QString, QString> table{
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"png", "image/png"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"heic", "image/heic"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"webm", "video/webm"},
        {"mkv", "video/x-matroska"},
        {"mp3", "audio/mpeg"},
        {"m4a", "audio/mp4"},
        {"ogg", "audio/ogg"},
        {"opus", "audio/ogg"},
        {"wav", "audio/wav"},
        {"pdf", "application/pdf"},
        {"txt", "text/plain"},
        {"zip", "application/zip"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    };
    return table;
}

// Decides the message kind, which also selects the metadata step in _sendFile(). Only the four
// types of isStillImage() count as images, so image/heic and audio types come out as "file".
QString messageKindOf(const QString &mime) {
    if (AppState::isStillImage(mime))
        return QStringLiteral("image");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    return QStringLiteral("file");
}

// Sorts by type prefix for the upload and is broader than messageKindOf(): image/heic is a "photo"
// here though its message kind is "file". Unknown types such as application/octet-stream become
// "document".
QString categoryOf(const QString &mime) {
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("photo");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("video");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("audio");
    return QStringLiteral("document");
}

void logCopyFailure(const QString &error) {
    qCWarning(lcState).noquote() << QStringLiteral("copie locale du fichier envoyé : ") + error;
}

// The sealed stream as it goes out, with every block also kept in memory.
ByteStream collecting(ByteStream sealed, std::shared_ptr<QList<QByteArray>> into) {
    // The list is complete only once the consumer has pulled the stream to its end. Each block is
    // appended before it is yielded, so the list is never behind what was handed out.
    for (auto block = co_await sealed.begin(); block != sealed.end(); co_await ++block) {
        into->append(*block);
        co_yield *block;
    }
}

// The local copy of a streamed upload, written while the direct upload runs.
struct StreamedCopy {
    // Set when the direct upload announces its id, and compared later with the id in the final
    // answer; 0 until then.
    qint64 attachmentId = 0;
    // Null means that no copy is being written: not wanted, failed to open, aborted, or already
    // finished.
    std::unique_ptr<RawMediaWriter> writer;
    // True once the sealed stream was read to its end. A transfer that stops halfway leaves it
    // false, and the partial copy is then aborted.
    bool complete = false;
};

// Can be called repeatedly: the writer is moved out of the shared state before the first
// suspension, so a second call finds null and does nothing. Taking the pointer by value keeps the
// state alive while the abort runs.
QCoro::Task<> abortCopy(std::shared_ptr<StreamedCopy> copy) {
    if (std::unique_ptr<RawMediaWriter> writer = std::move(copy->writer))
        co_await writer->abort();
}

ByteStream copyingInto(ByteStream sealed, std::shared_ptr<StreamedCopy> copy) {
    for (auto block = co_await sealed.begin(); block != sealed.end(); co_await ++block) {
        if (copy->writer) {
            // The outcome is carried out of the try in a flag because C++ does not allow co_await
            // inside a catch handler, and aborting the copy has to be awaited.
            bool added = false;
            try {
                co_await copy->writer->add(*block);
                added = true;
            } catch (const std::exception &error) {
                logCopyFailure(QString::fromUtf8(error.what()));
            }
            if (!added)
                co_await abortCopy(copy);
        }
        // The block goes on to the upload even when writing it locally failed: losing the copy
        // must not cost the user the send.
        co_yield *block;
    }
    copy->complete = true;
}

// Opens the cache writer of the copy once the direct upload gave its id,
// then passes the sealed stream on while writing it.
ByteStream keepingCopy(std::shared_ptr<LocalDb> db, std::shared_ptr<StreamedCopy> copy, MediaKind kind,
                       qint64 sealedSize, ByteStream sealed) {
    // A writer that cannot be opened is logged and stays null, so copyingInto() then passes the
    // blocks through without storing them.
    try {
        copy->writer = co_await db->rawWriter(mediaEntry(copy->attachmentId), kind, sealedSize);
    } catch (const std::exception &error) {
        logCopyFailure(QString::fromUtf8(error.what()));
    }
    ByteStream passed = copyingInto(std::move(sealed), copy);
    for (auto block = co_await passed.begin(); block != passed.end(); co_await ++block)
        co_yield *block;
}

// The list is taken by value so that the generator owns the blocks for as long as it is suspended
// between two yields.
ByteStream blocksOf(QList<QByteArray> blocks) {
    for (QByteArray &block : blocks)
        co_yield block;
}

}  // namespace

// Uses what follows the last dot, ignoring case: "Photo.JPG" gives image/jpeg, while
// "archive.tar.gz" looks up "gz", which is not in the table, and falls back to
// application/octet-stream. A name without a dot takes the same fallback.
QString AppState::mimeFor(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    return mimeTable().value(extension, QStringLiteral("application/octet-stream"));
}

bool AppState::isStillImage(const QString &mime) {
    return mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg") ||
           mime == QLatin1String("image/gif") || mime == QLatin1String("image/webp");
}

// The type is judged by the file name alone, not by the content. With a general limit of 500 MiB,
// a .png may have 100 MiB and a .mp4 the full 500.
qint64 AppState::uploadLimit(const QString &fileName) const {
    const qint64 limit = maxUploadBytes();
    if (mimeFor(fileName).startsWith(QLatin1String("image/")))
        return std::min(limit, largestImageUpload);
    return limit;
}

// Empty when the message has no client id or no progress entry is held for it, which is the case
// before a file send starts and after it ends.
std::optional<AppState::SendProgress> AppState::sendProgress(const Message &message) const {
    if (!message.clientId)
        return std::nullopt;
    const auto found = _sendProgress.constFind(*message.clientId);
    if (found == _sendProgress.cend())
        return std::nullopt;
    return *found;
}

void AppState::_setSendProgress(const QString &clientId, std::optional<double> fraction, bool compressing) {
    // No fraction means the send is over: the entry goes, and listeners are told only if there was
    // one.
    if (!fraction) {
        if (_sendProgress.remove(clientId) > 0)
            notifyListeners();
        return;
    }
    if (const auto found = _sendProgress.constFind(clientId); found != _sendProgress.cend()) {
        // Listeners are spared updates within the same whole percent: going from 0.421 to 0.429
        // stays at 42 and is dropped, 0.430 or a change of the compressing flag gets through.
        if (found->compressing == compressing &&
            std::floor(*fraction * 100) == std::floor(found->fraction * 100))
            return;
    }
    _sendProgress.insert(clientId, SendProgress{std::clamp(*fraction, 0.0, 1.0), compressing});
    notifyListeners();
}

// Files go out one after the other. The first failure is thrown to the caller, so the files after
// it are not started and get no pending message, while those before it stay sent.
QCoro::Task<> AppState::sendFiles(qint64 conversationId, QList<OutgoingFile> files, QString caption,
                                  std::optional<QStringList> captions, bool) {
    for (qsizetype i = 0; i < files.size(); ++i) {
        const OutgoingFile file = files.at(i);
        const qint64 length = co_await file.length();
        // Checked before the pending message is added, so a file refused here leaves nothing in
        // the conversation.
        if (length > uploadLimit(file.name()))
            throw ApiException(413, QStringLiteral("too_large"), file.name());
        const QString kind = messageKindOf(mimeFor(file.name()));
        const Message pending =
            _addPending(conversationId, kind, QStringLiteral("📎 ") + file.name());
        // A list of captions is matched by position, and a position past its end gives an empty
        // text. The single caption is used only when exactly one file is sent.
        QString text;
        if (captions)
            text = captions->value(i);
        else if (files.size() == 1)
            text = caption;
        const QPointer<AppState> self(this);
        // Registered before the first attempt so that a failure can be retried at once. The action
        // holds copies of everything it needs, including the pending message, so a retry posts
        // under the same client id. The guarded pointer makes it do nothing once the state is
        // gone.
        _retryActions.insert(*pending.clientId, [self, conversationId, pending, file, kind, text]() -> QCoro::Task<> {
            if (self)
                co_await self->_sendFile(conversationId, pending, file, kind, text);
        });
        co_await _sendFile(conversationId, pending, file, kind, text);
    }
}

// Runs one attempt: strip, check, upload, add a poster for video, then post. It is entered both
// from sendFiles() and from the retry action, and any exception marks the pending message as
// failed before being passed on.
QCoro::Task<> AppState::_sendFile(qint64 conversationId, Message pending, OutgoingFile file, QString kind,
                                  QString caption) {
    const QString clientId = *pending.clientId;
    const QPointer<AppState> self(this);
    _setSendProgress(clientId, 0.0);
    try {
        std::shared_ptr<SendSource> source = co_await file.source();
        // Measured again on the opened source: the file may have changed since it was first
        // measured, and a retry does not pass through the check in sendFiles().
        if (source->length() > uploadLimit(file.name()))
            throw ApiException(413, QStringLiteral("too_large"), file.name());
        const QString mime = mimeFor(file.name());
        if (kind == QLatin1String("image")) {
            // Images are rewritten whole in memory, which the image upload limit keeps bounded.
            // Videos are handled as a source instead, so they need not be loaded whole here.
            const QByteArray whole = co_await source->read(0, source->length());
            source = std::make_shared<BytesSource>(stripImageMetadata(whole, mime).bytes);
        } else if (kind == QLatin1String("video")) {
            StrippedVideo stripped = co_await withoutVideoMetadata(source);
            source = stripped.source;
        }
        // Done before any byte is uploaded, so an exception here costs no transfer and ends in the
        // handler below.
        co_await _checkCanSend(conversationId);
        UploadProgress progress = [self, clientId](double fraction) {
            if (self)
                self->_setSendProgress(clientId, fraction);
        };
        Json record = co_await _uploadSource(conversationId, file.name(), mime, source, 0, progress);
        if (kind == QLatin1String("video")) {
            // Follows the upload of the video itself. The returned fields are merged into its
            // record; an empty object means the video is posted without a poster.
            const Json poster = co_await _videoThumbnail(conversationId, source, mime, file.path());
            for (const auto &[key, value] : poster.items())
                record[key] = value;
        }
        Json body{{"client_id", clientId.toStdString()},
                  {"kind", kind.toStdString()},
                  {"text", caption.toStdString()},
                  {"_attachments", Json::array({record})}};
        co_await _postMessage(conversationId, pending, std::move(body));
    } catch (...) {
        // After a suspension the state may have been destroyed, so its members are touched only if
        // it still exists. The exception is rethrown in either case.
        if (self) {
            _sendFailed(pending, std::current_exception());
            _setSendProgress(clientId, std::nullopt);
        }
        throw;
    }
    if (self)
        _setSendProgress(clientId, std::nullopt);
}

QCoro::Task<> AppState::sendVoice(qint64 conversationId, QByteArray bytes, QString mime, QString name,
                                  qint64 durationMs, std::optional<qint64> replyToId, QList<int> wave) {
    if (bytes.size() > maxUploadBytes())
        throw ApiException(413, QStringLiteral("too_large"), name);
    const Message pending = _addPending(conversationId, QStringLiteral("voice"), QString(), replyToId);
    const QPointer<AppState> self(this);
    // The reply target is not captured separately: _sendVoice() reads it from the pending message,
    // so a retry keeps it.
    _retryActions.insert(*pending.clientId,
                         [self, conversationId, pending, bytes, mime, name, durationMs, wave]() -> QCoro::Task<> {
                             if (self)
                                 co_await self->_sendVoice(conversationId, pending, bytes, mime, name, durationMs,
                                                           wave);
                         });
    co_await _sendVoice(conversationId, pending, bytes, mime, name, durationMs, wave);
}

QCoro::Task<> AppState::_sendVoice(qint64 conversationId, Message pending, QByteArray bytes, QString mime,
                                   QString name, qint64 durationMs, QList<int> wave) {
    const QPointer<AppState> self(this);
    // Declared outside the try because posting happens after it: the handler below covers the
    // check and the upload, not a failure inside _postMessage().
    Json body;
    try {
        co_await _checkCanSend(conversationId);
        Json record = co_await _uploadEncrypted(conversationId, name, mime, bytes, durationMs);
        // The samples are copied into a standard vector, which the JSON type can turn into an
        // array. An empty wave leaves the field out altogether.
        if (!wave.isEmpty())
            record["wave"] = Json(std::vector<int>(wave.begin(), wave.end()));
        body = Json{{"client_id", pending.clientId->toStdString()},
                    {"kind", "voice"},
                    {"text", ""},
                    {"_attachments", Json::array({record})}};
        if (pending.replyToId())
            body["reply_to_id"] = *pending.replyToId();
    } catch (...) {
        if (self)
            _sendFailed(pending, std::current_exception());
        throw;
    }
    co_await _postMessage(conversationId, pending, std::move(body));
}

QCoro::Task<Json> AppState::_uploadEncrypted(qint64 conversationId, QString name, QString mime, QByteArray bytes,
                                             qint64 durationMs, bool thumbnail) {
    auto source = std::make_shared<BytesSource>(std::move(bytes));
    co_return co_await _uploadSource(conversationId, name, mime, source, durationMs, {}, thumbnail);
}

// Says whether sent media may stay in the local database: there must be one, and the conversation
// must not have expiring messages. An ephemeralSeconds of 0 allows copies, 3600 does not; a
// conversation that is not loaded counts as allowing them.
bool AppState::_keepsCopies(qint64 conversationId) const {
    if (!_db)
        return false;
    const auto found = _account.conversations.find(conversationId);
    return found == _account.conversations.end() || found->second.ephemeralSeconds < 1;
}

// Seals and uploads one source and returns its attachment record. Up to inMemoryLimit the
// plaintext and sealed blocks are held in memory and stored afterwards by a detached task; above
// it, blocks are written to the local cache as they pass, and the copy is settled before
// returning.
QCoro::Task<Json> AppState::_uploadSource(qint64 conversationId, QString name, QString mime,
                                          std::shared_ptr<SendSource> source, qint64 durationMs,
                                          UploadProgress onProgress, bool thumbnail) {
    const QPointer<AppState> self(this);
    // Drawn anew on each call, so a retried send does not reuse the key of the failed attempt.
    const QByteArray key = secureRandomBytes(fileKeySize);
    const QString category = thumbnail ? QStringLiteral("thumbnail") : categoryOf(mime);
    const qint64 length = source->length();
    const qint64 sealedSize = FileCipher::sealedLength(length);
    const bool inMemory = length <= inMemoryLimit;
    // Remembered before the upload, since another account may be signed in by the time it ends.
    const std::optional<qint64> senderId = _account.me ? std::optional(_account.me->id) : std::nullopt;

    QByteArray plaintext;
    auto collected = std::make_shared<QList<QByteArray>>();
    if (inMemory) {
        plaintext = co_await source->read(0, length);
        source = std::make_shared<BytesSource>(plaintext);
    }
    ApiClient::OpenStream open = [key, source, collected, inMemory]() -> ByteStream {
        // Each opening restarts the sealed stream from the beginning. Without this clear, a second
        // opening would append to the blocks of the first and the local copy would hold them
        // twice.
        collected->clear();
        ByteStream sealed = FileStream::sealStream(key, source);
        if (!inMemory)
            return sealed;
        return collecting(std::move(sealed), collected);
    };

    // The streamed path writes its local copy while the direct upload runs.
    auto copy = std::make_shared<StreamedCopy>();
    ApiClient::KeepStream keep;
    if (!inMemory) {
        const std::shared_ptr<LocalDb> db = _keepsCopies(conversationId) ? _db : nullptr;
        // Large documents are uploaded without a local copy; other categories are not held to this
        // limit.
        const bool cacheable = !(category == QLatin1String("document") && length > largestCachedDocument);
        keep = [db, copy, cacheable, mime, sealedSize](qint64 attachmentId, ByteStream sealed) -> ByteStream {
            copy->attachmentId = attachmentId;
            if (!db || !cacheable)
                return sealed;
            return keepingCopy(db, copy, cacheKindOf(mime), sealedSize, std::move(sealed));
        };
    }
    ApiClient::Progress progress;
    // The fraction is taken against the sealed size, because that is what is transferred: 500,000
    // sent of 2,000,000 reports 0.25.
    if (onProgress)
        progress = [onProgress, sealedSize](qint64 sent) { onProgress(double(sent) / double(sealedSize)); };

    Json answer;
    std::exception_ptr failure;
    try {
        answer = co_await _api.uploadSealedStream(conversationId, category, sealedSize, open, keep, progress);
    } catch (...) {
        // Kept for later because the cleanup below has to be awaited, which a catch handler does
        // not permit.
        failure = std::current_exception();
    }
    if (self)
        _scheduleStorage();
    if (failure) {
        co_await abortCopy(copy);
        std::rethrow_exception(failure);
    }
    std::optional<qint64> storedAs;
    try {
        storedAs = storedId(answer, "attachment");
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached with the file uploaded, but with no usable id or no state left to record it in. The
    // partial copy is dropped; without a state the service's raw answer is returned instead of a
    // record.
    if (!self || failure) {
        co_await abortCopy(copy);
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }
    const qint64 attachmentId = *storedAs;
    // Registering the key, and for small files the plaintext, lets the sender's own view use the
    // attachment without fetching it back.
    _fileKeys.insert(attachmentId, key);
    if (inMemory)
        _byteLoads.insert(attachmentId, ByteLoad::completed(plaintext));

    // The size is that of the plaintext, not of the sealed stream; _keepSentFile() derives the
    // sealed length from it again.
    Json record{{"id", attachmentId},
                {"name", name.toStdString()},
                {"mime", mime.toStdString()},
                {"size", length},
                {"key", key.toBase64().toStdString()}};
    if (durationMs > 0)
        record["duration_ms"] = durationMs;

    if (inMemory) {
        detach(_keepSentFile(conversationId, AttachmentRef::fromJson(record), plaintext, *collected), "copie locale du fichier envoyé : ");
    } else if (copy->writer) {
        // A copy whose id is not the answer's went with a direct attempt
        // that failed before the relay took the file.
        const std::shared_ptr<LocalDb> db = _db;
        try {
            // Both conditions matter: an unfinished stream would store a truncated file, and a
            // differing id would store it under an attachment that was not the one accepted.
            if (copy->complete && copy->attachmentId == attachmentId) {
                co_await copy->writer->finish();
                copy->writer.reset();
                // The account is compared again after the awaited finish. If the user signed out
                // or changed meanwhile, the entry just written is removed so that it does not
                // remain in the next session's cache.
                const bool sameUser = self && _account.me && senderId && _account.me->id == *senderId;
                if (!sameUser && db)
                    co_await db->forget(mediaEntry(attachmentId));
            }
        } catch (const std::exception &error) {
            logCopyFailure(QString::fromUtf8(error.what()));
        }
        // Does nothing after a successful finish, which reset the writer. It discards the copy
        // when the ids differ, the stream was cut short or finishing failed.
        co_await abortCopy(copy);
        if (self)
            notifyListeners();
    }
    co_return record;
}

QCoro::Task<> AppState::_keepSentFile(qint64 conversationId, AttachmentRef attachment, QByteArray plaintext,
                                      QList<QByteArray> sealedChunks) {
    if (!_keepsCopies(conversationId) || !_keepable(attachment))
        co_return;
    const QPointer<AppState> self(this);
    const std::shared_ptr<LocalDb> db = _db;
    const qint64 senderId = _account.me ? _account.me->id : 0;
    const QString entry = mediaEntry(attachment.id);
    try {
        // Still images are handed over as plaintext. Other media reuse the sealed blocks that were
        // uploaded, so nothing is sealed a second time.
        if (isStillImage(attachment.mime)) {
            co_await db->writeImage(entry, plaintext);
        } else {
            ByteStream chunks = blocksOf(std::move(sealedChunks));
            co_await db->writeRawMedia(entry, cacheKindOf(attachment.mime), std::move(chunks),
                                       FileCipher::sealedLength(attachment.size));
        }
        // The write was awaited, so the session may have ended or changed; the entry is then
        // forgotten again.
        if (!self || !_account.me || _account.me->id != senderId)
            co_await db->forget(entry);
    } catch (const std::exception &error) {
        logCopyFailure(QString::fromUtf8(error.what()));
    }
    if (self)
        notifyListeners();
}

// Tries the file path first, then the bytes if that gave nothing. A standard exception, including
// one from uploading the poster, is logged and yields an empty object, so a missing preview does
// not stop the video.
QCoro::Task<Json> AppState::_videoThumbnail(qint64 conversationId, std::shared_ptr<SendSource> source, QString mime,
                                            std::optional<QString> path) {
    try {
        std::optional<VideoPosterData> poster;
        if (path)
            poster = co_await VideoPosters::instance().videoPosterFromSource(*path);
        if (!poster && source->length() <= largestPosterSource) {
            const QByteArray whole = co_await source->read(0, source->length());
            poster = co_await VideoPosters::instance().videoPosterFromBytes(whole, mime);
        }
        if (!poster)
            co_return Json::object();
        // The poster is uploaded as an attachment of its own, with its own key; both its id and
        // that key go into the video's record.
        const Json uploaded = co_await _uploadEncrypted(conversationId, QStringLiteral("poster.jpg"),
                                                        QStringLiteral("image/jpeg"), poster->jpeg, 0, true);
        _posters.insert(uploaded.at("id").get<qint64>(), ByteLoad::completed(poster->jpeg));
        Json fields{{"thumbnail_id", uploaded.at("id")}, {"thumbnail_key", uploaded.at("key")}};
        // Unknown dimensions or duration, reported as zero or less, are left out rather than sent
        // as zeros.
        if (poster->width > 0)
            fields["width"] = poster->width;
        if (poster->height > 0)
            fields["height"] = poster->height;
        if (poster->durationMs > 0)
            fields["duration_ms"] = poster->durationMs;
        co_return fields;
    } catch (const std::exception &error) {
        qCWarning(lcState).noquote() << QStringLiteral("aperçu vidéo : ") + QString::fromUtf8(error.what());
    }
    co_return Json::object();
}
