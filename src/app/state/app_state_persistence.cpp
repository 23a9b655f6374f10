#include "state/app_state.h"

#include "api/detached.h"
#include "api/json_document.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "storage/local_db.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString metaEntry = QStringLiteral("meta");

QString conversationEntryName(qint64 id) { return QStringLiteral("conv/") + QString::number(id); }

// The file keys a message carries (file, key), in the order they are taken.
QList<std::pair<qint64, QByteArray>> fileKeysOf(const Message &message) {
    QList<std::pair<qint64, QByteArray>> keys;
    for (const AttachmentRef &attachment : message.attachments) {
        if (attachment.key)
            keys.append({attachment.id, QByteArray::fromBase64(attachment.key->toLatin1())});
        if (attachment.thumbnailKey && attachment.thumbnailId > 0)
            keys.append({attachment.thumbnailId, QByteArray::fromBase64(attachment.thumbnailKey->toLatin1())});
    }
    return keys;
}

// A conversation entry read back off the event loop: put in display order,
// parted into the messages still current and those expired, with the file
// keys its messages carry.
struct DecodedConversation {
    qint64 id = 0;
    std::optional<QList<Message>> messages;
    QList<Message> expired;
    QStringList dropped;
    QList<std::pair<qint64, QByteArray>> fileKeys;
    // The messages kept are all the entry holds, as a save would write them again.
    bool whole = false;
};

void decodeConversation(DecodedConversation &decoded, const QByteArray &text, const QDateTime &now) {
    decoded.messages = readConversationEntry(text, &decoded.dropped);
    if (!decoded.messages)
        return;
    QList<Message> &kept = *decoded.messages;
    // A save writes its entries in display order: sorted again only when one is not.
    if (!std::is_sorted(kept.cbegin(), kept.cend(), messageBefore))
        std::stable_sort(kept.begin(), kept.end(), messageBefore);
    // The expired ones leave the list in place, the others keeping their order.
    const auto firstExpired = std::find_if(kept.cbegin(), kept.cend(), [&](const Message &m) { return m.isExpired(now); });
    if (firstExpired != kept.cend()) {
        QList<Message> current;
        current.reserve(kept.size());
        for (Message &message : kept)
            (message.isExpired(now) ? decoded.expired : current).append(std::move(message));
        kept = std::move(current);
    }
    const bool allStored = std::all_of(kept.cbegin(), kept.cend(), [](const Message &m) { return m.id >= 1; });
    decoded.whole = allStored && decoded.expired.isEmpty() && decoded.dropped.isEmpty();
    for (const QList<Message> *part : {&kept, &decoded.expired})
        for (const Message &message : *part)
            decoded.fileKeys.append(fileKeysOf(message));
}

// The account described by "meta", what was dropped from it, or why it could not be read.
struct DecodedMeta {
    std::optional<StoredAccount> stored;
    QStringList dropped;
    std::exception_ptr failure;
};

DecodedMeta decodeMeta(const QByteArray &bytes) {
    DecodedMeta decoded;
    try {
        const JsonDocument document(bytes);
        decoded.stored = StoredAccount::fromMeta(document.root(), &decoded.dropped);
    } catch (...) {
        decoded.failure = std::current_exception();
    }
    return decoded;
}

}  // namespace

void AppState::_markConv(qint64 conversationId) {
    _dirtyConvs.insert(conversationId);
    _saveSoon();
}

void AppState::_saveSoon() {
    if (!_db || _saveTimer.active())
        return;
    _saveTimer = _clock.singleShot(saveDelay, [this] { detach(_flushLocal(), "flush: "); });
}

Json AppState::_metaJson() const { return _account.toMeta(); }

QCoro::Task<> AppState::_flushLocal() {
    _saveTimer.cancel();
    const std::shared_ptr<LocalDb> db = _db;
    if (!db || !_account.me || _clearing)
        co_return;
    if (_flushing) {
        _saveSoon();
        co_return;
    }
    _flushing = true;
    const QList<qint64> ids(_dirtyConvs.cbegin(), _dirtyConvs.cend());
    _dirtyConvs.clear();
    const bool metaDue = _metaDirty || !ids.isEmpty();
    _metaDirty = false;

    // In UTC, as the messages hold their dates: compared without a time zone look-up.
    const QDateTime now = _clock.now().toUTC();
    // "meta" describes the lists of this same moment: a sync applied while
    // they are written moves the cursor past messages that no written entry
    // holds yet, and those would never be asked for again.
    QList<std::pair<qint64, QList<Message>>> changed;
    changed.reserve(ids.size());
    for (const qint64 id : ids) {
        QList<Message> messages = _messages.value(id);
        if (!_savedConversations.unchanged(id, messages, now))
            changed.append({id, std::move(messages)});
    }
    // Its text is made from a copy of this moment's account, off the event loop.
    std::optional<QFuture<QByteArray>> meta;
    if (metaDue)
        meta = QtConcurrent::run([account = _account] { return dumpJson(account.toMeta()); });
    const qint64 owner = _account.me->id;
    try {
        // Each entry stands alone: encoded, sealed and written side by side off the event loop.
        QList<std::pair<QString, LocalDb::EntryContent>> entries;
        entries.reserve(changed.size());
        for (const auto &[id, messages] : std::as_const(changed))
            entries.append({conversationEntryName(id), [messages, now] { return conversationEntry(messages, now); }});
        co_await db->writeSealedAll(std::move(entries));
        // The account may have gone, or be going, while the entries were written.
        const bool sameAccount = _account.me && _account.me->id == owner && !_clearing;
        if (sameAccount)
            for (const auto &[id, messages] : std::as_const(changed))
                _savedConversations.record(id, messages, now);
        // "meta" goes last, once every entry it describes is on disk.
        if (meta) {
            const QByteArray text = co_await *meta;
            if (_account.me && _account.me->id == owner && !_clearing)
                co_await db->writeSealed(metaEntry, text);
        }
    } catch (const std::exception &error) {
        qCWarning(lcState) << "base locale : écriture impossible : " << error.what();
        for (const qint64 id : ids)
            _dirtyConvs.insert(id);
        _metaDirty = true;
    }
    _flushing = false;
    Q_EMIT flushed();
}

QCoro::Task<> AppState::flushNow() {
    while (_flushing)
        co_await qCoro(this, &AppState::flushed);
    co_await _flushLocal();
}

QCoro::Task<bool> AppState::_loadLocal() {
    const std::shared_ptr<LocalDb> db = _db;
    if (!db)
        co_return false;
    try {
        const std::optional<QByteArray> metaBytes = co_await db->readSealed(metaEntry);
        if (!metaBytes)
            co_return false;
        // Thousands of conversations and contacts: decoded on a worker, the loop runs on.
        QFuture<DecodedMeta> decoding = QtConcurrent::run(decodeMeta, *metaBytes);
        // Meanwhile the conversation entries are read, opened and decoded
        // side by side on the workers, each as soon as it is read: the
        // entries are never all held at once, and the loop only takes the lists.
        const QList<qint64> storedIds = co_await db->storedConversations();
        QStringList names;
        names.reserve(storedIds.size());
        const auto decoded = std::make_shared<std::vector<DecodedConversation>>(std::size_t(storedIds.size()));
        for (qsizetype place = 0; place < storedIds.size(); ++place) {
            names.append(conversationEntryName(storedIds[place]));
            (*decoded)[std::size_t(place)].id = storedIds[place];
        }
        const QDateTime now = _clock.now().toUTC();
        LocalDb::EntryUse decode = [decoded, now](qsizetype place, std::optional<QByteArray> text) {
            if (text)
                decodeConversation((*decoded)[std::size_t(place)], *text, now);
        };
        co_await db->readSealedEach(names, std::move(decode));
        // Taken out of the future, never copied: a copy of thousands of records would hold the loop.
        QFuture<void> metaDecoded(decoding);
        co_await metaDecoded;
        DecodedMeta decodedMeta = decoding.takeResult();
        if (decodedMeta.failure)
            std::rethrow_exception(decodedMeta.failure);
        std::optional<StoredAccount> &stored = decodedMeta.stored;
        for (const QString &fault : std::as_const(decodedMeta.dropped))
            qCWarning(lcState).noquote() << "base locale illisible : " << fault;
        if (!stored)
            co_return false;
        _account = std::move(*stored);
        _pinPurged();
        _prefs.setStringList(QStringLiteral("locked_conversations"), [&] {
            QStringList ids;
            for (const qint64 id : _account.lockedIds)
                ids << QString::number(id);
            return ids;
        }());

        for (DecodedConversation &conversation : *decoded) {
            for (const QString &fault : std::as_const(conversation.dropped))
                qCWarning(lcState).noquote() << "base locale illisible : " << fault;
            if (!conversation.messages)
                continue;
            for (auto &[fileId, key] : conversation.fileKeys)
                _keepFileKey(fileId, std::move(key));
            _forgetMedia(conversation.expired);
            const auto held = _messages.insert(conversation.id, std::move(*conversation.messages));
            if (conversation.whole)
                _savedConversations.record(conversation.id, *held, now);
        }
        co_return true;
    } catch (const std::exception &error) {
        qCWarning(lcState) << "base locale illisible : " << error.what();
        _account = StoredAccount();
        _messages.clear();
        co_return false;
    }
}

void AppState::_rememberFileKeys(const Message &message) {
    for (auto &[fileId, key] : fileKeysOf(message))
        _keepFileKey(fileId, std::move(key));
}

void AppState::_keepFileKey(qint64 fileId, QByteArray key) {
    // A key held is never replaced: a later message naming the same file
    // cannot swap in a key of its sender's own.
    if (!_fileKeys.contains(fileId))
        _fileKeys.insert(fileId, std::move(key));
}

QCoro::Task<> AppState::_wipeLocal() {
    // No entry holds anything any more, even if the wipe fails halfway.
    _savedConversations.clear();
    if (const std::shared_ptr<LocalDb> db = _db)
        co_await db->wipe();
    else
        co_await LocalDb::eraseUnopened(_options.localFolder);
    _wallpaperPhoto.reset();
    if (device().wallpaper() == QLatin1String("photo"))
        device().setWallpaper(QString());
    if (device().saveToGallery())
        device().setSaveToGallery(false);
}
