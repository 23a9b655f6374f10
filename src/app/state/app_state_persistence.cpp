#include "state/app_state.h"

#include "api/detached.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "storage/local_db.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <utility>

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
    QByteArray text;  // the entry as stored, freed once read
    std::optional<QList<Message>> messages;
    QList<Message> expired;
    QStringList dropped;
    QList<std::pair<qint64, QByteArray>> fileKeys;
    // The messages kept are all the entry holds, as a save would write them again.
    bool whole = false;
};

void decodeConversation(DecodedConversation &decoded, const QDateTime &now) {
    std::optional<QList<Message>> read = readConversationEntry(std::exchange(decoded.text, {}), &decoded.dropped);
    if (!read)
        return;
    std::stable_sort(read->begin(), read->end(), messageBefore);
    QList<Message> &kept = decoded.messages.emplace();
    kept.reserve(read->size());
    bool allStored = true;
    for (Message &message : *read) {
        allStored = allStored && message.id >= 1;
        (message.isExpired(now) ? decoded.expired : kept).append(std::move(message));
    }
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
        decoded.stored = StoredAccount::fromMeta(parseJson(bytes), &decoded.dropped);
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

        const QList<qint64> storedIds = co_await db->storedConversations();
        QStringList names;
        names.reserve(storedIds.size());
        for (const qint64 id : storedIds)
            names.append(conversationEntryName(id));
        QList<std::optional<QByteArray>> opened = co_await db->readSealedAll(names);
        QList<DecodedConversation> decoded;
        decoded.reserve(opened.size());
        for (qsizetype i = 0; i < opened.size(); ++i) {
            if (opened[i])
                decoded.append({storedIds[i], std::move(*opened[i])});
        }
        opened.clear();
        const QDateTime now = _clock.now().toUTC();
        // Thousands of entries and their messages: read side by side on the
        // workers; the loop only takes the lists.
        QFuture<void> reading =
            QtConcurrent::map(decoded, [now](DecodedConversation &conversation) { decodeConversation(conversation, now); });
        co_await reading;
        for (DecodedConversation &conversation : decoded) {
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
