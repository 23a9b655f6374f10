// What the screens read from the conversation store, and the small pieces of
// conversation state that the user's own presence changes: read marks,
// delivery acknowledgements, typing, jumps, selection and played voices.
#include "state/app_state.h"

#include "calls/call_info.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/realtime.h"
#include "state/app_state_logging.h"
#include "state/message_merge.h"
#include "api/json.h"

#include <algorithm>

namespace {

// The unit is milliseconds, since the count is added to monotonicMs(): a conversation scheduled at
// 5000 falls due at 6000.
constexpr Clock::Duration deliveredDelay{1000};
// This is shorter than the six seconds a received typing mark lasts in _onTypingEvent, so a user
// who keeps typing renews the mark before it lapses.
constexpr qint64 typingResendSeconds = 3;
constexpr std::size_t playedVoiceLimit = 3000;

// The id of the last message the service stored, 0 when none is loaded.
qint64 lastStoredId(const QList<Message> &messages) {
    // The walk starts at the end and passes over ids below 1, so a list ending in 40, 41, -3 gives
    // 41. It trusts the order of the list and does not look for the largest id.
    for (auto message = messages.crbegin(); message != messages.crend(); ++message)
        if (message->id >= 1)
            return message->id;
    return 0;
}

// Newest comes first, and conversations with equal dates keep the order they came in. The activity
// function runs twice in each comparison, so it must stay cheap and give the same answer for the
// whole sort.
void sortByActivity(QList<Conversation> &list, const std::function<QDateTime(const Conversation &)> &activity) {
    std::stable_sort(list.begin(), list.end(),
                     [&activity](const Conversation &a, const Conversation &b) { return activity(a) > activity(b); });
}

}  // namespace

// The result is a copy of the last entry by position, whatever its kind: a system, deleted or not
// yet stored message counts too. Looking it up with constFind adds no empty list for an unknown
// conversation.
std::optional<Message> AppState::lastMessage(qint64 conversationId) const {
    const auto list = _messages.constFind(conversationId);
    if (list == _messages.cend() || list->isEmpty())
        return std::nullopt;
    return list->last();
}

// The creation date stands in when no message is loaded, so an empty conversation still has a
// place in the order.
QDateTime AppState::lastActivity(const Conversation &conversation) const {
    if (const auto last = lastMessage(conversation.id))
        return last->createdAt;
    return conversation.createdAt;
}

// Applies to conversations that are not groups, have no loaded message and are not kept. A
// delivered or cleared mark on either side proves that messages once existed, so one such mark is
// enough to keep the conversation listed.
bool AppState::neverWritten(const Conversation &conversation) const {
    if (conversation.isGroup() || !_messages.value(conversation.id).isEmpty() ||
        _account.keptIds.contains(conversation.id))
        return false;
    return std::all_of(conversation.members.begin(), conversation.members.end(), [](const Member &member) {
        return member.lastDeliveredMessageId.value_or(0) == 0 && member.clearedMessageId == 0;
    });
}

// The list is built afresh from the account on each call and holds copies, so changing an entry
// does not change the account. Without a signed-in user it is empty, because membership cannot be
// checked.
QList<Conversation> AppState::sortedConversations() const {
    QList<Conversation> listed;
    if (!_account.me)
        return listed;
    for (const auto &[id, conversation] : _account.conversations) {
        const auto mine = conversation.member(_account.me->id);
        if (!mine || mine->leftAt)
            continue;
        // A conversation the user cleared stays out until a message is loaded again. With a
        // cleared mark of 120 and no messages it is skipped; once message 121 is loaded it
        // returns. Keeping the conversation overrides this.
        if (mine->clearedMessageId != 0 && _messages.value(id).isEmpty() && !_account.keptIds.contains(id))
            continue;
        if (neverWritten(conversation))
            continue;
        listed.append(conversation);
    }
    sortByActivity(listed, [this](const Conversation &c) { return lastActivity(c); });
    return listed;
}

// Starts from the favorite ids, so an id whose conversation is not loaded is passed over. Unlike
// sortedConversations, it keeps a favorite that is empty or cleared; only locked conversations and
// those the user left drop out.
QList<Conversation> AppState::favoriteChats() const {
    QList<Conversation> favorites;
    if (!_account.me)
        return favorites;
    for (qint64 id : _account.favoriteIds) {
        const auto conversation = _account.conversations.find(id);
        if (conversation == _account.conversations.end() || _account.lockedIds.contains(id))
            continue;
        const auto mine = conversation->second.member(_account.me->id);
        if (mine && !mine->leftAt)
            favorites.append(conversation->second);
    }
    sortByActivity(favorites, [this](const Conversation &c) { return lastActivity(c); });
    return favorites;
}

// Only loaded messages are counted, and a missing read mark counts as 0. With a mark of 50 and
// messages 49, 51 from the user, 52 deleted and 53 from someone else, the result is 1. Messages
// without a stored id never exceed the mark.
int AppState::unreadCount(qint64 conversationId) const {
    const auto conversation = _account.conversations.find(conversationId);
    if (!_account.me || conversation == _account.conversations.end())
        return 0;
    const qint64 myId = _account.me->id;
    const auto mine = conversation->second.member(myId);
    const qint64 lastRead = mine ? mine->lastReadMessageId.value_or(0) : 0;
    const QList<Message> loaded = _messages.value(conversationId);
    return static_cast<int>(std::count_if(loaded.begin(), loaded.end(), [&](const Message &m) {
        return m.id > lastRead && m.senderId != myId && !m.isSystem() && !m.isDeleted();
    }));
}

// Going through sortedConversations leaves out conversations the user left or that are hidden from
// the list. Locked and archived ones are then dropped, while muted ones still add to the total.
int AppState::totalUnread() const {
    int total = 0;
    for (const Conversation &conversation : sortedConversations())
        if (!_account.lockedIds.contains(conversation.id) && !_account.archivedIds.contains(conversation.id))
            total += unreadCount(conversation.id);
    return total;
}

// An entry whose time has passed counts as not muted, so expired mutes need no removal for this
// answer to be right.
bool AppState::isMuted(qint64 conversationId) const {
    const auto until = _account.mutedUntil.find(conversationId);
    return until != _account.mutedUntil.end() && until->second > _clock.now();
}

bool AppState::isArchived(qint64 conversationId) const {
    // A locked conversation never counts as archived.
    return _account.archivedIds.contains(conversationId) && !_account.lockedIds.contains(conversationId);
}

bool AppState::isFavorite(qint64 conversationId) const { return _account.favoriteIds.contains(conversationId); }

bool AppState::isStarred(qint64 messageId) const { return _account.starredIds.contains(messageId); }

QCoro::Task<> AppState::markRead(qint64 conversationId) {
    // Without a userIsLooking callback the user is taken to be looking, and the read goes ahead.
    if (userIsLooking && !userIsLooking())
        co_return;
    // The signal goes out before the checks below, so its receivers hear of the opened
    // conversation even when there is nothing new to post.
    Q_EMIT conversationRead(conversationId);
    const auto conversation = _account.conversations.find(conversationId);
    if (!_account.me || conversation == _account.conversations.end())
        co_return;
    // The search runs on the stored members themselves, because the read mark is written through
    // this iterator further down.
    const auto mine = std::find_if(conversation->second.members.begin(), conversation->second.members.end(),
                                   [this](const Member &m) { return m.userId == _account.me->id; });
    if (mine == conversation->second.members.end())
        co_return;
    const qint64 newest = lastStoredId(_messages.value(conversationId));
    // Nothing is posted when no stored message is loaded or the mark is already there: a mark of
    // 80 with newest 80 stops here, while 79 goes on.
    if (newest <= 0 || mine->lastReadMessageId.value_or(0) >= newest)
        co_return;
    // The local mark rises at once, so a second call posts nothing for this id.
    mine->lastReadMessageId = newest;
    notifyListeners();
    try {
        const QString path = QStringLiteral("/api/conversations/%1/read").arg(conversationId);
        const Json request{{"message_id", newest}};
        // The conversation may be replaced or removed while this request is under way, so `mine`
        // must not be used after the await.
        co_await _api.post(path, request);
    } catch (const std::exception &error) {
        qCDebug(lcState) << "lu : " << error.what();
    }
}

void AppState::_scheduleDelivered(qint64 conversationId) {
    // A newer message in the same conversation moves its acknowledgement on.
    _deliveredDue[conversationId] = _clock.monotonicMs() + deliveredDelay.count();
    // A running timer is left alone. If a conversation is scheduled at 0 and again at 400, the
    // timer still fires at 1000, finds the entry due at 1400 and is armed again for the remaining
    // 400.
    if (!_deliveredTimer.active())
        _armDelivered();
}

// One timer serves all waiting conversations. It is set for the earliest deadline, and each firing
// handles what is due and arms it again for the rest.
void AppState::_armDelivered() {
    if (_deliveredDue.empty())
        return;
    std::int64_t earliest = _deliveredDue.begin()->second;
    for (const auto &[id, due] : _deliveredDue)
        earliest = std::min(earliest, due);
    // A deadline may already have passed by the time the timer is armed, so the wait is held at
    // zero or above.
    const Clock::Duration wait{std::max<std::int64_t>(0, earliest - _clock.monotonicMs())};
    _deliveredTimer = _clock.singleShot(wait, [this] {
        const std::int64_t now = _clock.monotonicMs();
        QList<qint64> due;
        // Erasing returns the following entry, so the iterator is advanced by hand only when an
        // entry stays.
        for (auto entry = _deliveredDue.begin(); entry != _deliveredDue.end();) {
            if (entry->second <= now) {
                due.append(entry->first);
                entry = _deliveredDue.erase(entry);
            } else {
                ++entry;
            }
        }
        // The due ids have left the map and sit in their own list, so the next timer is chosen
        // among the entries still waiting.
        _armDelivered();
        for (const qint64 conversationId : std::as_const(due))
            _acknowledgeDelivered(conversationId);
    });
}

// The newest id is read when the delay ends, not when a message arrives: 70, 71 and 72 within the
// delay give a single post with 72. The delivered mark is not raised here; a receipt event sets
// it.
void AppState::_acknowledgeDelivered(qint64 conversationId) {
    const auto conversation = _account.conversations.find(conversationId);
    if (!_account.me || conversation == _account.conversations.end())
        return;
    const qint64 newest = lastStoredId(_messages.value(conversationId));
    const auto mine = conversation->second.member(_account.me->id);
    if (newest <= 0 || !mine || mine->lastDeliveredMessageId.value_or(0) >= newest)
        return;
    // The values are passed as parameters because a coroutine keeps those in its own frame,
    // whereas captures would vanish with the temporary lambda at its first suspension. The client
    // is held by reference and has to outlive the request.
    detach(
        [](ApiClient &api, qint64 id, qint64 messageId) -> QCoro::Task<> {
            try {
                const QString path = QStringLiteral("/api/conversations/%1/delivered").arg(id);
                const Json request{{"message_id", messageId}};
                co_await api.post(path, request);
            } catch (const std::exception &) {
                // The next message's acknowledgement carries the newer id.
            }
        }(_api, conversationId, newest),
        "delivered: ");
}

// Acknowledgements still waiting are dropped, not sent early.
void AppState::_clearDelivered() {
    _deliveredTimer.cancel();
    _deliveredDue.clear();
}

void AppState::sendTyping(qint64 conversationId, bool recording) {
    // Activity is reported before the privacy check, so it counts even for a user who does not
    // share typing.
    if (onActivity)
        onActivity();
    // Until the privacy choices are loaded, typing is sent.
    if (_account.privacy && !_account.privacy->typing())
        return;
    const QDateTime now = _clock.now();
    if (const auto sent = _typingSentAt.constFind(conversationId); sent != _typingSentAt.cend()) {
        const qint64 elapsed = sent->secsTo(now);
        // A repeat of the same kind within three seconds is held back, but a switch between typing
        // and recording goes out at once. secsTo gives whole seconds, so 2.9 seconds count as 2
        // and are still held back.
        if (elapsed < typingResendSeconds && _typingSentRecording.value(conversationId) == recording)
            return;
    }
    _typingSentAt.insert(conversationId, now);
    _typingSentRecording.insert(conversationId, recording);
    if (!_realtime)
        return;
    Json frame{{"type", "typing"}, {"conversation_id", conversationId}};
    // Plain typing carries no activity field; _onTypingEvent reads anything other than "recording"
    // as typing.
    if (recording)
        frame["activity"] = "recording";
    _realtime->send(frame);
}

// The key joins what is being done with who does it: one user recording in a direct conversation
// gives "recording_direct", and two users of whom one records give "typing_many". No live mark
// gives no key.
std::optional<QString> AppState::typingKey(qint64 conversationId) const {
    const QDateTime now = _clock.now();
    QList<qint64> typing;
    const QHash<qint64, QDateTime> marks = _typing.value(conversationId);
    // The sweep in _expireTyping runs only every two seconds, so lapsed marks may still be present
    // and are filtered out here.
    for (auto mark = marks.cbegin(); mark != marks.cend(); ++mark)
        if (*mark > now)
            typing.append(mark.key());
    if (typing.isEmpty())
        return std::nullopt;
    const QSet<qint64> recording = _recording.value(conversationId);
    if (typing.size() > 1) {
        const bool allRecord =
            std::all_of(typing.begin(), typing.end(), [&recording](qint64 id) { return recording.contains(id); });
        return allRecord ? QStringLiteral("recording_many") : QStringLiteral("typing_many");
    }
    const QString activity = recording.contains(typing.first()) ? QStringLiteral("recording") : QStringLiteral("typing");
    const auto conversation = _account.conversations.find(conversationId);
    // A conversation that is not loaded is treated as not direct and gets the "_one" ending.
    const bool direct = conversation != _account.conversations.end() && conversation->second.kind == QLatin1String("direct");
    return activity + (direct ? QStringLiteral("_direct") : QStringLiteral("_one"));
}

// Applies the same time filter as typingKey. The names follow the order of the hash, which is not
// fixed, and a user who is not a member appears as "?".
QStringList AppState::typingNames(qint64 conversationId) const {
    QStringList names;
    const auto conversation = _account.conversations.find(conversationId);
    const auto marks = _typing.constFind(conversationId);
    if (conversation == _account.conversations.end() || marks == _typing.cend())
        return names;
    const QDateTime now = _clock.now();
    for (auto mark = marks->cbegin(); mark != marks->cend(); ++mark) {
        if (*mark <= now)
            continue;
        const auto member = conversation->second.member(mark.key());
        names.append(member ? member->displayName : QStringLiteral("?"));
    }
    return names;
}

// The system and restriction checks come first and hold for groups as well. Blocks and contacts
// matter only outside groups.
bool AppState::canWriteIn(const Conversation &conversation) const {
    if (conversation.isSystem() || restriction())
        return false;
    if (conversation.isGroup())
        return true;
    const auto other = conversation.other(_account.me ? _account.me->id : 0);
    if (!other)
        return true;
    // A block in either direction is tested before the contact list, so a blocked user is refused
    // even while still a contact.
    if (_account.blocked.contains(other->userId) || _account.blockedBy.contains(other->userId))
        return false;
    return other->leftAt.has_value() || _account.contacts.contains(other->userId);
}

QString AppState::callTitle(const CallInfo &call) const {
    if (!call.group)
        return memberName(call.conversationId, call.peerId);
    const auto conversation = _account.conversations.find(call.conversationId);
    if (conversation == _account.conversations.end() || !_account.me)
        return QStringLiteral("?");
    return conversation->second.displayTitle(_account.me->id);
}

// The user's own record is asked first, then the member entry of the given conversation, then the
// contacts. A name therefore resolves for members who are not contacts, and for contacts outside
// the conversation.
QString AppState::memberName(qint64 conversationId, std::optional<qint64> userId) const {
    if (!userId)
        return QStringLiteral("?");
    if (_account.me && *userId == _account.me->id)
        return _account.me->displayName;
    if (const auto conversation = _account.conversations.find(conversationId);
        conversation != _account.conversations.end())
        if (const auto member = conversation->second.member(*userId))
            return member->displayName;
    if (const auto contact = _account.contacts.find(*userId); contact != _account.contacts.end())
        return contact->second.displayName;
    return QStringLiteral("?");
}

// Contacts are asked before conversations because _onUserEvent updates their badge directly.
// Otherwise the first conversation that has the user as a member decides, and an unknown user gets
// an empty string.
QString AppState::badgeOf(qint64 userId) const {
    if (_account.me && userId == _account.me->id)
        return _account.me->badge();
    if (const auto contact = _account.contacts.find(userId); contact != _account.contacts.end())
        return contact->second.badge;
    for (const auto &[id, conversation] : _account.conversations)
        if (const auto member = conversation.member(userId))
            return member->badge;
    return QString();
}

// A conversation the user has left does not match, so the search goes on to the next one. The
// result is a copy.
std::optional<Conversation> AppState::directWith(qint64 userId) const {
    if (!_account.me)
        return std::nullopt;
    const qint64 myId = _account.me->id;
    for (const auto &[id, conversation] : _account.conversations) {
        if (conversation.isGroup())
            continue;
        const auto other = conversation.other(myId);
        const auto mine = conversation.member(myId);
        if (other && other->userId == userId && mine && !mine->leftAt)
            return conversation;
    }
    return std::nullopt;
}

// Only loaded messages can be found, so the result may be shorter than the set of starred ids.
// Deleted messages are left out even when their id is still starred.
QList<Message> AppState::starredMessages(std::optional<qint64> conversationId) const {
    QList<Message> starred;
    if (_account.starredIds.empty())
        return starred;
    const auto keep = [this, &starred](const QList<Message> &messages) {
        for (const Message &message : messages)
            if (_account.starredIds.contains(message.id) && !message.isDeleted())
                starred.append(message);
    };
    if (conversationId) {
        keep(_messages.value(*conversationId));
    } else {
        // Across all conversations the locked ones are skipped. Asking for one conversation by id,
        // as above, makes no such check.
        for (auto list = _messages.cbegin(); list != _messages.cend(); ++list)
            if (!_account.lockedIds.contains(list.key()))
                keep(*list);
    }
    std::stable_sort(starred.begin(), starred.end(),
                     [](const Message &a, const Message &b) { return a.createdAt > b.createdAt; });
    return starred;
}

std::optional<Message> AppState::findMessage(qint64 conversationId, qint64 messageId) const {
    const auto list = _messages.constFind(conversationId);
    if (list == _messages.cend())
        return std::nullopt;
    if (const Message *found = messageWithId(*list, messageId))
        return *found;
    return std::nullopt;
}

// Unlike findMessage, this gives access to the stored message itself. The pointer holds only until
// that list changes, so it must not be kept across an insertion, a removal or an await.
Message *AppState::_loadedMessage(qint64 conversationId, qint64 messageId) {
    const auto list = _messages.find(conversationId);
    return list == _messages.end() ? nullptr : messageWithId(*list, messageId);
}

// One jump is remembered at a time, and a second call replaces the first. The listeners are told
// so that the screen can fetch it with takeMessageJump.
void AppState::openMessage(qint64 conversationId, qint64 messageId) {
    _messageJump = std::pair(conversationId, messageId);
    notifyListeners();
}

// A jump can be taken once, and a request for another conversation leaves it in place.
std::optional<qint64> AppState::takeMessageJump(qint64 conversationId) {
    if (!_messageJump || _messageJump->first != conversationId)
        return std::nullopt;
    const qint64 messageId = _messageJump->second;
    _messageJump.reset();
    return messageId;
}

void AppState::openChatSearch(qint64 conversationId) {
    _chatSearchJump = conversationId;
    notifyListeners();
}

bool AppState::takeChatSearch(qint64 conversationId) {
    // An empty optional never equals an id, so this also covers the case where no search was
    // requested.
    if (_chatSearchJump != conversationId)
        return false;
    _chatSearchJump.reset();
    return true;
}

// No value and an empty set are kept apart: the first means there is no selection, the second a
// selection holding no chats.
void AppState::selectChats(std::optional<IdSet> ids) {
    _selectedChats = std::move(ids);
    notifyListeners();
}

void AppState::markVoicePlayed(qint64 messageId) {
    // Ids of messages not yet stored are refused, and an id already in the set ends here without
    // waking the listeners.
    if (messageId <= 0 || !_account.playedVoiceIds.insert(messageId).second)
        return;
    // The set keeps ids in order; message ids grow with time, so the smallest are the oldest.
    while (_account.playedVoiceIds.size() > playedVoiceLimit)
        _account.playedVoiceIds.erase(_account.playedVoiceIds.begin());
    notifyListeners();
}
