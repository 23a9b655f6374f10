/*
 * Brings the account held in memory up to date with the service. A sync asks for pages of changes
 * after a stored cursor; each page is read on a worker, applied in slices on the event loop, and
 * moves the cursor last, so a page that fails midway is asked for again. Sign-outs can happen
 * during any wait, so sync and _syncPage compare the object, account and token with those they
 * began with before touching state. Removing messages also releases their media, and a separate
 * repair reloads messages that were stored empty.
 */
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/json_document.h"
#include "api/json_read.h"
#include "api/off_loop.h"
#include "crypto/e2ee_service.h"
#include "state/app_state_logging.h"
#include "state/app_state_sync_records.h"
#include "state/loop_slice.h"
#include "state/media_loads.h"
#include "state/message_merge.h"
#include "state/mutes.h"
#include "storage/local_db.h"

#include <QPointer>

#include <utility>

// One sync runs at a time for a session. The busy flag is cleared on success, on a stop and on
// failure, but not when the session has changed, since it may by then belong to the next session's
// sync.
QCoro::Task<> AppState::sync() {
    if (!_api.token)
        co_return;
    if (_syncing) {
        // What changed after the running sync's last page is asked for once it ends.
        _syncAgain = true;
        // This caller returns before its changes have landed; the running sync makes the extra
        // round on its behalf.
        co_return;
    }
    _syncing = true;
    const QString token = *_api.token;
    // Often runs unawaited: the state may be gone when a page arrives.
    const QPointer<AppState> self(this);
    std::exception_ptr failure;
    try {
        quint64 gaps = 0;
        do {
            _syncAgain = false;
            // Read anew for each round, so a gap from an earlier round is covered by the one that
            // follows it.
            gaps = _eventGaps;
            bool more = true;
            // Each pass asks from the cursor that _syncPage moved at the end of the pass before.
            while (more) {
                // Taken before the request leaves: a conversation added while the page travels is
                // not in this set, so its absence from the page's list cannot remove it.
                QSet<qint64> knownBefore;
                for (const auto &[id, conversation] : _account.conversations)
                    knownBefore.insert(id);
                const ApiClient::Query query{{QStringLiteral("since"), QString::number(_account.cursor)}};
                const std::shared_ptr<const JsonDocument> page =
                    co_await _api.getDocument(QStringLiteral("/api/sync"), query);
                // The state went, or the session ended or changed, while the page travelled.
                if (!self || !_account.me || _api.token != token)
                    co_return;
                const bool applied = co_await _syncPage(std::move(knownBefore), page->root());
                if (!self || !_account.me || _api.token != token)
                    co_return;
                // Stopped by a sign-out under way: should it fail, the next sync may run.
                if (!applied) {
                    _syncing = false;
                    co_return;
                }
                more = page->root().find("has_more").boolean();
            }
        } while (_syncAgain);
        // True only if no gap was counted since the last round began: 5 then and 5 now is
        // complete, 5 then and 6 now is not.
        _eventsComplete = gaps == _eventGaps;
        _scheduleAutoFill();
        _syncing = false;
        notifyListeners();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // With the object gone no member may be touched; the error still reaches whoever awaits.
    if (!self)
        std::rethrow_exception(failure);
    // A sync of an ended session leaves the flags of the next one alone.
    if (_api.token == token) {
        // Must come before _startSync below, which would otherwise find a sync running and return
        // at once.
        _syncing = false;
        notifyListeners();
        // A request made during the failed sync is not lost: it gets a sync of its own, whose
        // outcome this caller does not wait for.
        if (std::exchange(_syncAgain, false))
            _startSync();
    }
    std::rethrow_exception(failure);
}

// Matters only while a sync runs: pages already received may predate the change, so one more round
// is asked for. With no sync running the flag stays as it was.
void AppState::_resyncAfterChange() {
    _syncAgain = _syncAgain || _syncing;
}

// Applies one page and returns true, or false as soon as the session is no longer the one it
// started in. What was applied before a stop or a throw stays, but the cursor does not move.
QCoro::Task<bool> AppState::_syncPage(QSet<qint64> knownBefore, JsonNode page) {
    const QPointer<AppState> self(this);
    const std::optional<QString> token = _api.token;
    // Nothing more of the page is applied once its session ends or changes.
    const auto current = [&self, &token] { return self && self->loggedIn() && self->_api.token == token; };
    // The records are read on a worker, before the openings queued there;
    // the document lives as long as the sync that awaits this page.
    auto read = [page] { return readSyncRecords(page); };
    auto reading = offLoop(std::move(read), awaitedFirst);
    SyncRecords records = co_await reading;
    if (!current())
        co_return false;
    // Keys go in before the messages, because _upsertMessage may schedule an opening that needs
    // them. If adding them fails, the rest of the page is still applied.
    if (!records.wraps.isEmpty()) {
        try {
            co_await e2ee().addWraps(std::move(records.wraps));
        } catch (const std::exception &error) {
            qCWarning(lcState) << "clés de conversation : " << error.what();
        }
        if (!current())
            co_return false;
    }
    // Thousands of conversations and messages go in slices, so that the
    // window keeps answering while a large page lands.
    LoopSlice slice(_clock, _options.loopSlice);
    for (Conversation &conversation : records.conversations) {
        _upsertConversation(std::move(conversation));
        co_await slice.next();
        if (!current())
            co_return false;
    }
    for (Message &message : records.messages) {
        _upsertMessage(std::move(message));
        co_await slice.next();
        if (!current())
            co_return false;
    }
    // The records that could be read are already applied. Throwing here, ahead of the cursor,
    // makes the next sync ask for this page again.
    if (records.failure)
        std::rethrow_exception(records.failure);
    // The contacts replace the list at once.
    _account.contacts = std::move(records.contacts);
    _setRequests(requiredSyncList(page, "contact_requests", true).toTree());
    // Unlike the lists further down, both block lists are assigned on every page.
    _account.blocked = idsOf(page.find("blocked_user_ids"));
    _account.blockedBy = idsOf(page.find("blocked_by_user_ids"));

    // The lists below change only when the answer carries them.
    const auto optional = [&page](const char *key, bool object) {
        // A key that is absent or of the wrong kind gives an empty node, which fails the tests
        // below and leaves the held value alone.
        const JsonNode value = page.find(key);
        return (object ? value.isObject() : value.isArray()) ? value : JsonNode();
    };
    if (const JsonNode mutes = optional("mutes", true))
        _account.mutedUntil = mutesOf(mutes.toTree());
    if (const JsonNode locks = optional("locks", true))
        _setLocks(locks.toTree());
    if (const JsonNode ids = optional("archived_ids", false))
        _account.archivedIds = idsOf(ids);
    if (const JsonNode ids = optional("favorite_ids", false))
        _account.favoriteIds = idsOf(ids);
    if (const JsonNode ids = optional("starred_ids", false))
        _account.starredIds = idsOf(ids);
    if (const JsonNode privacy = optional("privacy", true))
        _account.privacy = PrivacyChoices(privacy.toTree());
    if (const JsonNode ids = optional("kept_ids", false))
        _account.keptIds = idsOf(ids);
    // Purged ids are added to those held, and hidden ids remove messages; neither replaces a list
    // as the keys above do.
    if (const JsonNode ids = optional("purged_file_ids", false))
        _onPurged(idsOf(ids));
    if (const JsonNode ids = optional("hidden_ids", false))
        _dropHidden(idsOf(ids));
    if (const JsonNode ids = optional("conversation_ids", false)) {
        const IdSet present = idsOf(ids);
        IdSet gone;
        // With 1, 2 and 3 known before and 2, 3 and 4 in the answer, only 1 is forgotten.
        for (qint64 id : knownBefore)
            if (!present.contains(id))
                gone.insert(id);
        _forgetConversations(gone);
    }
    const JsonNode cursor = page.find("cursor");
    if (!cursor.isNumber())
        throw FormatException(QStringLiteral("sync"), QStringLiteral("cursor"), QStringLiteral("must be a number"));
    // The cursor never moves back: holding 120, a page that says 110 leaves it at 120.
    _account.cursor = std::max(_account.cursor, *cursor.truncated());
    co_return true;
}

void AppState::_startSync() { detach(sync(), "sync : "); }

// Merges one message into its conversation's list, creating the list if there is none. An expired
// message or one older than the held version ends here, with no media, keys or marks touched.
void AppState::_upsertMessage(Message message, bool notify) {
    QList<Message> &list = _messages[message.conversationId];
    MessageMerge merge = mergeMessage(list, std::move(message), _clock.nowUtc());
    if (merge.outcome == MessageMerge::Outcome::expired || merge.outcome == MessageMerge::Outcome::older)
        return;
    // The message has just become deleted. Its media is found through the previous version, the
    // one that was still whole.
    if (merge.previous && !merge.previous->isDeleted() && merge.message.isDeleted())
        _forgetMedia({*merge.previous});
    _rememberFileKeys(merge.message);
    if (merge.message.id >= 1)
        _markConv(merge.message.conversationId);
    // Opened once it is in the list, so that a quick result lands on it.
    if (merge.needsOpening)
        _scheduleOpen(merge.message, notify);
}

// Gives nothing for a file whose key has not been remembered from a message.
std::optional<QByteArray> AppState::fileKey(qint64 fileId) const {
    if (const auto found = _fileKeys.constFind(fileId); found != _fileKeys.cend())
        return *found;
    return std::nullopt;
}

// Replaces the conversation whole, then removes the messages this user has cleared. The bound is
// read first because the conversation is moved away just after.
void AppState::_upsertConversation(Conversation conversation) {
    const qint64 id = conversation.id;
    qint64 cleared = 0;
    if (_account.me)
        if (const auto mine = conversation.member(_account.me->id))
            cleared = mine->clearedMessageId;
    _account.conversations.insert_or_assign(id, std::move(conversation));
    if (cleared <= 0)
        return;
    // Looked up with find, since indexing would create an empty list for a conversation with no
    // messages loaded.
    const auto list = _messages.find(id);
    if (list == _messages.end())
        return;
    // With a bound of 50, ids 1 to 50 go, while 51 and any id below 1 stay.
    _forgetMedia(removeMessagesIf(*list, [cleared](const Message &m) { return m.id >= 1 && m.id <= cleared; }));
    _markConv(id);
}

// Both lists are replaced, and one that is missing from the answer becomes empty.
void AppState::_setRequests(const Json &requests) {
    const auto read = [&requests](const char *key) {
        QList<ContactRequest> list;
        if (const Json *value = member(requests, key); value && value->is_array())
            for (const Json &element : *value)
                list.append(ContactRequest::fromJson(element));
        return list;
    };
    _account.incoming = read("incoming");
    _account.outgoing = read("outgoing");
}

// Leaves the notifying to its callers, so that one removal across many conversations redraws once.
// Only conversations that lost a message are marked.
bool AppState::_removeMessages(const std::function<bool(const Message &)> &matches) {
    bool removedAny = false;
    for (auto list = _messages.begin(); list != _messages.end(); ++list) {
        const QList<Message> removed = removeMessagesIf(*list, matches);
        if (removed.isEmpty())
            continue;
        _forgetMedia(removed);
        removedAny = true;
        _markConv(list.key());
    }
    return removedAny;
}

void AppState::_purgeExpired() {
    // Read once, so that all messages are judged against the same instant.
    const QDateTime now = _clock.now().toUTC();
    if (_removeMessages([&now](const Message &m) { return m.isExpired(now); }))
        notifyListeners();
}

void AppState::_dropHidden(const IdSet &ids) {
    if (ids.empty())
        return;
    if (_removeMessages([&ids](const Message &m) { return m.id >= 1 && ids.contains(m.id); }))
        notifyListeners();
}

// Removes conversations with their messages, media and marks. An id that is neither held nor
// loaded is passed over, so a list of unknown ids notifies nobody.
void AppState::_forgetConversations(const IdSet &ids) {
    bool removedAny = false;
    for (qint64 id : ids) {
        const bool known = _account.conversations.erase(id) > 0;
        const bool loaded = _messages.contains(id);
        if (loaded)
            _forgetMedia(_messages.take(id));
        if (!known && !loaded)
            continue;
        removedAny = true;
        _markConv(id);
        // The marks go as well, so that a conversation returning under the same id does not pick
        // up its old ones.
        _account.lockedIds.erase(id);
        _account.archivedIds.erase(id);
        _account.favoriteIds.erase(id);
        _account.keptIds.erase(id);
        _account.mutedUntil.erase(id);
    }
    if (removedAny)
        notifyListeners();
}

void AppState::_onPurged(const IdSet &ids) {
    if (ids.empty())
        return;
    _account.purgedFileIds.insert(ids.begin(), ids.end());
    _pinPurged();
}

void AppState::_pinPurged() {
    // The local copy of a purged file is the only one left.
    if (!_db)
        return;
    // Built from all purged ids rather than the new ones, because the call hands over the complete
    // set.
    QSet<QString> pinned;
    for (const qint64 id : _account.purgedFileIds)
        pinned.insert(mediaEntry(id));
    _db->setPinned(std::move(pinned));
}

// Finds messages held without content and loads their stretch of history again, at most once per
// session unless a conversation fails. Signing out allows it again.
QCoro::Task<> AppState::_repairEmptyMessages() {
    if (_repaired)
        co_return;
    _repaired = true;
    const QPointer<AppState> self(this);
    std::map<qint64, QList<qint64>> empty;
    // Every message held is looked at, in slices of the event loop, from the
    // next turn on: it starts at the end of a sync that already used this one.
    LoopSlice slice(_clock, _options.loopSlice);
    co_await slice.nextTurn();
    if (!self || !_account.me)
        co_return;
    // The keys, and below each list, are copied because syncs and events may change the map
    // between two slices.
    const QList<qint64> conversationIds = _messages.keys();
    for (const qint64 conversationId : conversationIds) {
        const QList<Message> messages = _messages.value(conversationId);
        for (const Message &message : messages)
            if (isEmptyMessage(message))
                empty[conversationId].append(message.id);
        co_await slice.next();
        if (!self || !_account.me)
            co_return;
    }
    for (const auto &[conversationId, ids] : empty) {
        // A conversation that fails is logged and the others still get their turn; clearing the
        // flag lets a later session start try again.
        try {
            const qint64 lowest = *std::min_element(ids.begin(), ids.end());
            // Pages run from just above the newest empty message down to the oldest. With 40 and
            // 320 empty, the first asks for ids before 321; if it begins at 121, the next asks
            // before 121, until a page begins at 40 or lower.
            qint64 next = *std::max_element(ids.begin(), ids.end()) + 1;
            while (lowest < next) {
                const ApiClient::Query query{{QStringLiteral("before"), QString::number(next)},
                                             {QStringLiteral("limit"), QStringLiteral("200")}};
                const QString path = QStringLiteral("/api/conversations/%1/messages").arg(conversationId);
                const Json answer = co_await _api.get(path, query);
                if (!_account.me)
                    co_return;
                // The history has nothing further back, so the loop ends even if the lowest id was
                // not met.
                if (!answer.is_array() || answer.empty())
                    break;
                for (const Json &element : answer)
                    _upsertMessage(Message::fromJson(element));
                // The first element is taken as the oldest of the page and becomes the next upper
                // bound.
                next = Message::fromJson(answer.front()).id;
            }
            qCInfo(lcState) << "réparation : " << ids.size() << " message(s) vide(s) rechargé(s) dans la discussion "
                            << conversationId;
        } catch (const std::exception &error) {
            qCWarning(lcState) << "réparation de la discussion " << conversationId << " : " << error.what();
            _repaired = false;
        }
    }
    if (!empty.empty())
        notifyListeners();
}

// Stores a copy and returns the conversation as the service sent it. If the request or the parsing
// throws, the held one is unchanged.
QCoro::Task<Conversation> AppState::_reloadConversation(qint64 conversationId) {
    const Json answer = co_await _api.get(QStringLiteral("/api/conversations/%1").arg(conversationId));
    Conversation conversation = Conversation::fromJson(answer);
    _upsertConversation(conversation);
    co_return conversation;
}
