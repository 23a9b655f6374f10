// Saving attachments to a file the user chooses: large files stream from the
// cache or the service through decryption into the file, the others are
// loaded whole (sharing the memoised loads) and written at once.
#include "state/app_state.h"

#include "platform/save_and_share.h"
#include "state/media_loads.h"

#include <QPointer>

#include <cmath>

namespace {

// Takes the bytes by value so that they live in the coroutine's frame for as long as the stream is
// read.
ByteStream oneBlock(QByteArray bytes) { co_yield bytes; }

ByteStream gone() {
    // The co_return below is never reached, but its presence makes the function a coroutine, so
    // the exception travels through the stream.
    throw StateError("session terminée");
    co_return;
}

}  // namespace

// An empty result means that no progress is recorded, which differs from a save standing at 0.
std::optional<double> AppState::saving(const AttachmentRef &attachment) const {
    const auto found = _saving.constFind(attachment.id);
    if (found == _saving.cend())
        return std::nullopt;
    return *found;
}

// An empty fraction ends the entry. Otherwise listeners are notified only when the whole
// percentage changes: 0.421 to 0.428 stays at 42 and is dropped, 0.435 gets through.
void AppState::_setSaving(qint64 attachmentId, std::optional<double> fraction) {
    if (!fraction) {
        if (_saving.remove(attachmentId) > 0)
            notifyListeners();
        return;
    }
    if (const auto found = _saving.constFind(attachmentId);
        found != _saving.cend() && std::floor(*fraction * 100) == std::floor(*found * 100))
        return;
    _saving.insert(attachmentId, *fraction);
    notifyListeners();
}

QCoro::Task<bool> AppState::saveAttachment(AttachmentRef attachment) {
    const QPointer<AppState> self(this);
    // Streaming is for large files only. A load already under way is shared rather than fetched
    // twice, and still images take the whole-file path whatever their size.
    const bool streamed =
        attachment.size > inMemoryLimit && !_byteLoads.contains(attachment.id) && !isStillImage(attachment.mime);
    if (streamed) {
        // A progress entry means that this attachment is already being saved, so the second
        // request answers false.
        if (_saving.contains(attachment.id))
            co_return false;
        // Passed as a factory, so the stream is made when saveStream asks for it. The state may
        // have gone by then, hence the guarded pointer here and in the progress callback.
        std::function<ByteStream()> open = [self, attachment]() -> ByteStream {
            if (!self)
                return gone();
            std::function<void(double)> progress = [self, id = attachment.id](double fraction) {
                if (self)
                    self->_setSaving(id, fraction);
            };
            return countedStream(self->_plainStream(attachment), attachment.size, std::move(progress));
        };
        bool saved = false;
        std::exception_ptr failure;
        try {
            saved = co_await saveStream(attachment.name, attachment.mime, open);
        } catch (...) {
            // Held back so that the progress entry is removed on success and failure alike before
            // the error goes on to the caller.
            failure = std::current_exception();
        }
        if (self)
            _setSaving(attachment.id, std::nullopt);
        if (failure)
            std::rethrow_exception(failure);
        co_return saved;
    }

    QByteArray bytes;
    if (const std::shared_ptr<ByteLoad> load = _byteLoads.value(attachment.id)) {
        bytes = co_await load->result();
    } else if (attachment.mime.startsWith(QLatin1String("video/"))) {
        // A failure here isn't final: the cache is looked up next, and a direct download follows
        // if it holds nothing.
        try {
            co_await _ensureMedia(attachment);
        } catch (const std::exception &) {
            // Downloaded below.
        }
        std::optional<QByteArray> cached;
        if (self)
            cached = co_await _cachedBytes(attachment);
        if (cached)
            bytes = *cached;
        else if (self)
            bytes = co_await _download(attachment.id, attachment.size);
    } else if (attachment.mime.startsWith(QLatin1String("audio/"))) {
        bytes = co_await audioBytes(attachment);
    } else if (isStillImage(attachment.mime)) {
        bytes = co_await attachmentBytes(attachment.id);
    } else {
        bytes = co_await documentBytes(attachment);
    }
    // The lambda owns a copy of the bytes, so each call can start a fresh stream from the
    // beginning.
    std::function<ByteStream()> open = [bytes] { return oneBlock(bytes); };
    co_return co_await saveStream(attachment.name, attachment.mime, open);
}

QCoro::Task<> AppState::saveTextFile(QString fileName, QString text) {
    const QByteArray bytes = text.toUtf8();
    std::function<ByteStream()> open = [bytes] { return oneBlock(bytes); };
    co_await saveStream(fileName, QStringLiteral("text/plain"), open);
}

QCoro::Task<> AppState::saveToGallery() {
    if (!gallerySupported())
        co_return;
}
