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

namespace {

const QString metaEntry = QStringLiteral("meta");

QString conversationEntryName(qint64 id) { return QStringLiteral("conv/") + QString::number(id); }

// A conversation entry read back, put in display order and parted into the
// messages still current and those expired, off the event loop.
struct DecodedConversation {
    qint64 id = 0;
    std::optional<QList<Message>> messages;
    QList<Message> expired;
    QStringList dropped;
};

DecodedConversation decodeConversation(const std::pair<qint64, QByteArray> &entry, const QDateTime &now) {
    DecodedConversation decoded{entry.first, std::nullopt, {}, {}};
    std::optional<QList<Message>> read = readConversationEntry(entry.second, &decoded.dropped);
    if (!read)
        return decoded;
    std::stable_sort(read->begin(), read->end(), messageBefore);
    QList<Message> &kept = decoded.messages.emplace();
    kept.reserve(read->size());
    for (Message &message : *read)
        (message.isExpired(now) ? decoded.expired : kept).append(std::move(message));
    return decoded;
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

// Each item mapped on the worker threads (entries stand alone), in order;
// the event loop runs on meanwhile.
template <typename Result, typename Sequence, typename Map>
QCoro::Task<QList<Result>> mapOnWorkers(Sequence items, Map map) {
    QFuture<Result> mapping = QtConcurrent::mapped(items, map);
    QFuture<void> finished(mapping);
    co_await finished;
    co_return mapping.results();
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

    // "meta" describes the lists of this same moment: a sync applied while
    // they are written moves the cursor past messages that no written entry
    // holds yet, and those would never be asked for again.
    QList<QList<Message>> lists;
    lists.reserve(ids.size());
    for (const qint64 id : ids)
        lists.append(_messages.value(id));
    const std::optional<QByteArray> meta = metaDue ? std::optional(dumpJson(_metaJson())) : std::nullopt;
    const qint64 owner = _account.me->id;
    // In UTC, as the messages hold their dates: compared without a time zone look-up.
    const QDateTime now = _clock.now().toUTC();
    try {
        // Each entry stands alone: encode them side by side off the event loop.
        const auto encode = [now](const QList<Message> &messages) { return conversationEntry(messages, now); };
        const QList<std::optional<QByteArray>> entries =
            co_await mapOnWorkers<std::optional<QByteArray>>(lists, encode);
        QList<std::pair<QString, QByteArray>> written;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (entries[i])
                written.append({conversationEntryName(ids[i]), *entries[i]});
            else
                co_await db->remove(conversationEntryName(ids[i]));
        }
        co_await db->writeSealedAll(std::move(written));
        // The account may have gone, or be going, while the entries were written.
        // "meta" goes last, once every entry it describes is on disk.
        if (meta && _account.me && _account.me->id == owner && !_clearing)
            co_await db->writeSealed(metaEntry, *meta);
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
        DecodedMeta decodedMeta = co_await decoding;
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
        QList<std::pair<qint64, QByteArray>> entries;
        entries.reserve(opened.size());
        for (qsizetype i = 0; i < opened.size(); ++i) {
            if (opened[i])
                entries.append({storedIds[i], std::move(*opened[i])});
        }
        opened.clear();
        const QDateTime now = _clock.now().toUTC();
        const auto decode = [now](const std::pair<qint64, QByteArray> &entry) { return decodeConversation(entry, now); };
        QList<DecodedConversation> decoded = co_await mapOnWorkers<DecodedConversation>(std::move(entries), decode);
        for (DecodedConversation &conversation : decoded) {
            for (const QString &fault : conversation.dropped)
                qCWarning(lcState).noquote() << "base locale illisible : " << fault;
            if (!conversation.messages)
                continue;
            for (const Message &message : std::as_const(*conversation.messages))
                _rememberFileKeys(message);
            for (const Message &message : std::as_const(conversation.expired))
                _rememberFileKeys(message);
            _forgetMedia(conversation.expired);
            _messages.insert(conversation.id, std::move(*conversation.messages));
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
    // A key held is never replaced: a later message naming the same file
    // cannot swap in a key of its sender's own.
    for (const AttachmentRef &attachment : message.attachments) {
        if (attachment.key && !_fileKeys.contains(attachment.id))
            _fileKeys.insert(attachment.id, QByteArray::fromBase64(attachment.key->toLatin1()));
        if (attachment.thumbnailKey && attachment.thumbnailId > 0 && !_fileKeys.contains(attachment.thumbnailId))
            _fileKeys.insert(attachment.thumbnailId, QByteArray::fromBase64(attachment.thumbnailKey->toLatin1()));
    }
}

QCoro::Task<> AppState::_wipeLocal() {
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
