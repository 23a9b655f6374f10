// What the media cache fetches and when: the plan of attachments not cached
// yet (newest first, within the room under the limit), the fill that fetches
// it with an adaptive number of parallel downloads, and the automatic fill by
// the user's choice per media kind.
#include "state/app_state.h"

#include "api/detached.h"
#include "crypto/file_cipher.h"
#include "state/app_state_logging.h"
#include "state/fill_pace.h"
#include "state/media_loads.h"
#include "storage/local_db.h"
#include "storage/preferences.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QPointer>

#include <cmath>

namespace {

// Failures one after another, without a success between them, after which a fill starts no more
// downloads.
constexpr int failuresInARow = 3;
// Wait in milliseconds before the automatic fill tries again when another fill is running.
constexpr Clock::Duration busyFillDelay{15000};
// Time of the last clearing in milliseconds; automatic plans skip messages older than this.
const QString clearedAtKey = QStringLiteral("media_cleared_at");
const QString cacheLimitKey = QStringLiteral("cache_limit_bytes");
// The account's maximum as last applied, kept so that setCacheLimit can work out the default
// without asking the account record.
const QString accountMaxKey = QStringLiteral("cache_account_max");

QString autoDownloadKey(const QString &kind) { return QStringLiteral("auto_dl_") + kind; }

QString nameOf(AppState::AutoDownload choice) {
    switch (choice) {
    case AppState::AutoDownload::always: return QStringLiteral("always");
    case AppState::AutoDownload::wifi: return QStringLiteral("wifi");
    case AppState::AutoDownload::never: return QStringLiteral("never");
    }
    return QStringLiteral("always");
}

// Tells the fill loop that a fetch ended.
class FetchEnded : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

}  // namespace

// Collects candidates from the loaded messages, sorts them by age and then gives out the room.
// Without kinds, every kind counts. It only reads, so it can also serve to show what a fill would
// fetch.
CachePlan<AttachmentRef> AppState::cachePlan(MediaKinds kinds, bool automatic) const {
    CachePlan<AttachmentRef> plan;
    if (!_db)
        return plan;
    std::optional<qint64> clearedAt;
    // Only automatic fills respect the clearing; a fill started by hand may bring older media
    // back.
    if (automatic)
        clearedAt = _prefs.getInt(clearedAtKey);
    struct Candidate {
        AttachmentRef attachment;
        qint64 createdMs;
    };
    QList<Candidate> candidates;
    // A file attached to several messages is planned and counted once, with the date of the first
    // message met.
    QSet<qint64> taken;
    for (const Conversation &conversation : sortedConversations()) {
        // A const list: iterating a shared one as mutable would copy it whole.
        const QList<Message> messages = _messages.value(conversation.id);
        for (const Message &message : messages) {
            const qint64 createdMs = message.createdAt.toMSecsSinceEpoch();
            // Messages without a positive id, deleted ones and those with an expiry are passed
            // over, whatever they carry.
            if (message.id <= 0 || message.isDeleted() || message.expiresAt() || (clearedAt && createdMs < *clearedAt))
                continue;
            for (const AttachmentRef &attachment : message.attachments) {
                const QString kind = mediaKindOf(attachment);
                if ((kinds && !kinds->contains(kind)) || attachment.size < 1 ||
                    (kind == QLatin1String("document") && attachment.size > largestCachedDocument) ||
                    _account.purgedFileIds.contains(attachment.id) || _db->isCached(mediaEntry(attachment.id)) ||
                    taken.contains(attachment.id))
                    continue;
                taken.insert(attachment.id);
                candidates.append({attachment, createdMs});
            }
        }
    }
    // Sorting spans all conversations, so the newest media win the room wherever they were sent.
    // Equal times keep the order in which they were found.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.createdMs > b.createdMs; });
    qint64 room = _db->limit() - _db->usedBytes();
    for (const Candidate &candidate : candidates) {
        const qint64 size = candidate.attachment.size;
        // An item that does not fit is counted and passed over, and the search goes on. With room
        // for 10 and sizes 6, 5 and 4, the first and last are taken and the 5 is left out.
        if (size > room || !_db->canStore(size, isStillImage(candidate.attachment.mime))) {
            ++plan.leftOut;
            continue;
        }
        plan.attachments.append(candidate.attachment);
        plan.totalBytes += size;
        room -= size;
    }
    return plan;
}

void AppState::_publishFill(std::optional<CacheFillProgress> progress) {
    // The stored progress doubles as the sign that a fill is running: fillCache and _autoFill hold
    // back while it has a value.
    _cacheFill = progress;
    refreshUi();
}

// Clears the progress at once, while the downloads end by themselves when they next ask their
// cancel test.
void AppState::cancelCacheFill() {
    _fillCancelled = true;
    _publishFill(std::nullopt);
}

// Starts detached downloads up to the number the pace allows, sleeps until one ends, then waits
// for the rest before it counts. An empty result also stands for a fill already running or nothing
// to fetch.
QCoro::Task<CacheFillResult> AppState::fillCache(MediaKinds kinds, bool automatic) {
    if (_cacheFill)
        co_return CacheFillResult{};
    const CachePlan<AttachmentRef> plan = cachePlan(kinds, automatic);
    if (plan.isEmpty())
        co_return CacheFillResult{};
    const QPointer<AppState> self(this);
    _fillCancelled = false;
    struct Fill {
        int fetched = 0;
        int failed = 0;
        int inARow = 0;
        qint64 finishedBytes = 0;
        // Bytes received so far per attachment id, for downloads still running; ended ones move
        // into finishedBytes.
        QHash<qint64, qint64> inFlight;
        int running = 0;
        FillPace pace{FillPace::most};
        FetchEnded ended;
        // Whether a wake-up is on its way to the waiting loop.
        bool wakePending = false;
    };
    // Shared, because the downloads are detached and each holds it in its own frame.
    auto fill = std::make_shared<Fill>();
    _publishFill(CacheFillProgress{0, int(plan.attachments.size()), 0, plan.totalBytes});

    const std::function<void()> show = [self, fill, plan] {
        // Without this test, a late byte count would put the progress back after cancelCacheFill
        // removed it.
        if (!self || self->_fillCancelled)
            return;
        qint64 bytesDone = fill->finishedBytes;
        for (const qint64 bytes : fill->inFlight)
            bytesDone += bytes;
        const CacheFillProgress next{fill->fetched + fill->failed, int(plan.attachments.size()), bytesDone,
                                     plan.totalBytes};
        const std::optional<CacheFillProgress> &shown = self->_cacheFill;
        // Byte counts come in often, so the progress is published only when a file ended or the
        // fraction moved by a thousandth: from 0.1234 to 0.1239 nothing is sent, at 0.1240 it is.
        if (shown && shown->filesDone == next.filesDone &&
            std::floor(shown->fraction() * 1000) == std::floor(next.fraction() * 1000))
            return;
        self->_publishFill(next);
    };
    // Everything a fetch uses is its own parameter, so its frame keeps the
    // fill alive until it ended, whenever the loop below lets go of it.
    const auto fetch = [](QPointer<AppState> self, std::shared_ptr<Fill> fill, std::function<void()> show,
                          AttachmentRef item) -> QCoro::Task<> {
        fill->inFlight.insert(item.id, 0);
        QElapsedTimer stopwatch;
        stopwatch.start();
        bool ok = false;
        try {
            CancelTest cancelled = [self] { return !self || self->_fillCancelled; };
            ByteCount onBytes = [self, fill, show, item](qint64 received) {
                // A count arriving after the download was taken out of inFlight is ignored, as its
                // full size is then already in finishedBytes.
                if (self && self->_cacheFill && fill->inFlight.contains(item.id)) {
                    // Capped, because the reported count can exceed the stated size and would push
                    // the sum past the total.
                    fill->inFlight.insert(item.id, std::min(received, item.size));
                    show();
                }
            };
            if (self)
                ok = co_await self->_storeAttachment(item, cancelled, onBytes);
        } catch (const std::exception &error) {
            qCDebug(lcState) << "remise en cache :" << error.what();
        }
        fill->inFlight.remove(item.id);
        const bool cancelled = !self || self->_fillCancelled;
        // A download stopped by the cancel is no failure and is not counted, nor does it affect
        // the pace. One that succeeded in spite of the cancel still counts as fetched.
        if (!(cancelled && !ok)) {
            fill->pace.done(ok, item.size, std::chrono::microseconds(stopwatch.nsecsElapsed() / 1000));
            if (ok) {
                ++fill->fetched;
                fill->inARow = 0;
            } else {
                ++fill->failed;
                ++fill->inARow;
            }
            // Failed files add their full size too, so the progress reaches the end even when some
            // could not be fetched.
            fill->finishedBytes += item.size;
            show();
        }
        --fill->running;
        // One wake-up per wait: the signal awaiter is called through a queued
        // connection, and a second emission before it ran would reach an
        // awaiter that has resumed and is gone.
        if (!fill->wakePending) {
            fill->wakePending = true;
            Q_EMIT fill->ended.ended();
        }
    };

    for (const AttachmentRef &item : plan.attachments) {
        // Asked again after each wake-up, since every ended download may have changed the number
        // allowed.
        while (fill->running >= fill->pace.allowed()) {
            fill->wakePending = false;
            co_await qCoro(&fill->ended, &FetchEnded::ended);
        }
        // Tested after the wait, during which the state may have gone or the user signed out. The
        // pointer comes first, as the members after it need a living state.
        if (!self || _fillCancelled || !loggedIn() || fill->inARow >= failuresInARow)
            break;
        ++fill->running;
        detach(fetch(self, fill, show, item), "remise en cache : ");
    }
    // Leaving the loop above stops only new downloads. Those still running are waited for, so that
    // the returned counts are final.
    while (fill->running > 0) {
        fill->wakePending = false;
        co_await qCoro(&fill->ended, &FetchEnded::ended);
    }
    if (!self)
        co_return CacheFillResult{};
    const bool cancelled = _fillCancelled;
    // After a cancel the progress is already empty and need not be published again.
    if (_cacheFill)
        _publishFill(std::nullopt);
    // A cancelled fill reports what it fetched but no failures.
    if (cancelled)
        co_return CacheFillResult{fill->fetched, 0};
    co_return CacheFillResult{fill->fetched, fill->failed};
}

// Still images are gathered whole in memory and written through the image store; everything else
// goes through _ensureMedia. True means that the file is in the cache at the end.
QCoro::Task<bool> AppState::_storeAttachment(AttachmentRef attachment, CancelTest cancelled, ByteCount onBytes) {
    if (!_db)
        co_return false;
    if (!isStillImage(attachment.mime))
        co_return co_await _ensureMedia(attachment, cancelled, onBytes);
    const QPointer<AppState> self(this);
    // Held by the coroutine, so the store outlives the state for the write and for the removal
    // that may follow.
    const std::shared_ptr<LocalDb> db = _db;
    const qint64 userId = _account.me ? _account.me->id : 0;
    const QString entry = mediaEntry(attachment.id);
    ByteStream plain = _plainStream(attachment);
    QByteArray whole;
    for (auto block = co_await plain.begin(); block != plain.end(); co_await ++block) {
        // Asked once per block, so a cancel takes effect at the next block and nothing partial has
        // been written.
        if (cancelled && cancelled())
            co_return false;
        whole.append(*block);
        // Converts the plain length to the encrypted one, so the progress is measured in sealed
        // bytes.
        if (onBytes)
            onBytes(FileCipher::sealedLength(whole.size()));
    }
    co_await db->writeImage(entry, whole);
    // The account may have changed during the download or the write, so the check follows the
    // write and takes the entry out again.
    if (!self || !_account.me || _account.me->id != userId) {
        co_await db->forget(entry);
        co_return false;
    }
    // Asks the store instead of assuming success, since the write may not have kept the image.
    co_return db->isCached(entry);
}

AppState::AutoDownload AppState::autoDownload(const QString &kind) const {
    // Only "never" is told apart: an unset preference and a stored "wifi" both read as always.
    return _prefs.getString(autoDownloadKey(kind)) == QLatin1String("never") ? AutoDownload::never
                                                                             : AutoDownload::always;
}

QCoro::Task<> AppState::setAutoDownload(QString kind, AutoDownload choice) {
    _prefs.setString(autoDownloadKey(kind), nameOf(choice));
    notifyListeners();
    // The new choice takes effect through a fresh automatic fill, which reads the preference again
    // for each kind.
    _scheduleAutoFill();
    co_return;
}

void AppState::_scheduleAutoFill(Clock::Duration delay) {
    if (!loggedIn() || !_db)
        return;
    // The pointer is a parameter, so it lives in the coroutine's frame. It is tested again before
    // the gallery step because the state may go during the fill.
    const auto fillThenGallery = [](QPointer<AppState> self) -> QCoro::Task<> {
        if (self)
            co_await self->_autoFill();
        if (self)
            co_await self->saveToGallery();
    };
    _autoFillTimer = _clock.singleShot(delay, [this, fillThenGallery] {
        detach(fillThenGallery(QPointer<AppState>(this)), "remise en cache : ");
    });
}

QCoro::Task<> AppState::_autoFill() {
    if (!loggedIn() || !_db)
        co_return;
    // Only one fill runs at a time, so this one is put off and tries again later.
    if (_cacheFill) {
        _scheduleAutoFill(busyFillDelay);
        co_return;
    }
    QSet<QString> kinds;
    for (const QString &kind : {QStringLiteral("photo"), QStringLiteral("audio"), QStringLiteral("video"),
                                QStringLiteral("document")})
        if (autoDownload(kind) != AutoDownload::never)
            kinds.insert(kind);
    // An empty set is not the same as no set: fillCache without a set would take every kind.
    if (kinds.isEmpty())
        co_return;
    co_await fillCache(kinds, true);
}

QCoro::Task<> AppState::clearLocalMedia() {
    // The running fill and the planned one are stopped first, so they do not refill what is about
    // to be deleted.
    cancelCacheFill();
    _autoFillTimer.cancel();
    // Noted before the deletion, so an automatic plan made during the wait already skips the older
    // messages.
    _prefs.setInt(clearedAtKey, _clock.now().toMSecsSinceEpoch());
    _byteLoads.clear();
    if (const std::shared_ptr<LocalDb> db = _db)
        co_await db->clearMedia();
    notifyListeners();
}

QCoro::Task<> AppState::setCacheLimit(qint64 bytes) {
    const std::shared_ptr<LocalDb> db = _db;
    const qint64 defaultLimit = db ? LocalDb::defaultFor(_prefs.getInt(accountMaxKey)
                                                             .value_or(LocalDb::unlimited))
                                   : LocalDb::unlimited;
    // Choosing the default removes the preference instead of storing its number, and the store is
    // then told that there is no choice.
    if (bytes == defaultLimit)
        _prefs.remove(cacheLimitKey);
    else
        _prefs.setInt(cacheLimitKey, bytes);
    if (db) {
        std::optional<qint64> chosen;
        if (bytes != defaultLimit)
            chosen = bytes;
        co_await db->setCacheLimit(chosen);
    }
    notifyListeners();
}

QCoro::Task<> AppState::_applyCacheMax() {
    std::optional<qint64> quota;
    if (_account.me)
        quota = _account.me->cacheMaxBytes();
    const qint64 accountMax = LocalDb::accountLimit(quota);
    // Written only when it differs, which spares a write each time the same maximum is applied.
    if (_prefs.getInt(accountMaxKey) != accountMax)
        _prefs.setInt(accountMaxKey, accountMax);
    // The task holds the store: the state may let it go before the task ends.
    const std::shared_ptr<LocalDb> db = _db;
    if (!db)
        co_return;
    const qint64 limitBefore = db->limit();
    const QPointer<AppState> self(this);
    co_await db->setAccountMax(accountMax);
    // The new maximum need not change the effective limit, and listeners are told only if it did.
    if (self && db->limit() != limitBefore)
        notifyListeners();
}

QCoro::Task<std::optional<LocalUsage>> AppState::localUsage() {
    // Without an open store the result is empty, which callers can tell from a store that uses no
    // space.
    if (!_db)
        co_return std::nullopt;
    co_return _db->usage();
}

#include "app_state_cache.moc"
