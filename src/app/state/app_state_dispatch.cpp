/*
 * Applies realtime events to the account, the message lists and the typing marks. _onEvent chooses
 * a branch by type; some return early, and the others end in one shared notification. Messages of
 * an unknown conversation are held while it is fetched, then run through _onMessageEvent again.
 * The sync cursor advances only while no event gap is noted and nothing is held, so it does not
 * pass a message that may be missing. Typing marks carry their own end time and are swept by a
 * timer that runs only while marks exist.
 */
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "crypto/e2ee_service.h"
#include "state/app_state_logging.h"
#include "state/message_merge.h"
#include "state/mutes.h"
#include "storage/preferences.h"

namespace {

// Twice the interval at which sendTyping repeats itself: frames at 0 and 3 seconds keep the mark
// alive until 9 seconds.
constexpr Clock::Duration typingMarkLife{6000};
// A lapsed mark can stay in the hash until the next tick, which is why typingKey and typingNames
// compare times themselves.
constexpr Clock::Duration typingTick{2000};

// For fields without which an event makes no sense. A missing key, a string or a number such as
// 5.0 throws, so callers read these fields before they change any state.
qint64 requiredInt(const Json &data, const char *key) {
    const Json *value = member(data, key);
    if (!value || !value->is_number_integer())
        throw FormatException(QStringLiteral("event"), QString::fromLatin1(key), QStringLiteral("must be an integer"));
    return value->get<qint64>();
}

// value() throws on anything but an object; _onEvent has already put an empty object in place of
// such data. A missing key passes a null value on to idsOf.
IdSet idsAt(const Json &data, const char *key) { return idsOf(data.value(key, Json())); }

}  // namespace

void AppState::_onEvent(const QString &type, const Json &rawData) {
    // Key events read the data as it came.
    if (type == QLatin1String("keys")) {
        if (rawData.is_array()) {
            QList<Json> wraps(rawData.begin(), rawData.end());
            // The list is moved into the coroutine's parameters, so it lives on after this
            // function returns and the event data is gone.
            detach(
                [](E2EEService &keys, QList<Json> list) -> QCoro::Task<> {
                    try {
                        co_await keys.addWraps(std::move(list));
                    } catch (...) {
                        // A wrap that does not open now waits for the next sync.
                    }
                }(e2ee(), std::move(wraps)),
                "keys: ");
        }
        return;
    }
    if (type == QLatin1String("e2ee")) {
        detach(refreshE2EE(), "e2ee: ");
        return;
    }
    if (type == QLatin1String("e2ee_verified")) {
        detach(e2ee().syncVerified(), "e2ee_verified: ");
        return;
    }
    if (type == QLatin1String("e2ee_peer")) {
        const Json *user = member(rawData, "user_id");
        // An event without a whole-number user id is dropped quietly, without an exception.
        if (user && user->is_number_integer()) {
            const QList<qint64> users{user->get<qint64>()};
            detach(
                [](E2EEService &keys, QList<qint64> ids) -> QCoro::Task<> {
                    try {
                        co_await keys.peers(std::move(ids), true);
                    } catch (...) {
                        // The next look-up fetches them again.
                    }
                }(e2ee(), users),
                "e2ee_peer: ");
        }
        return;
    }

    // From here on the branches may look up keys freely: an array, a null or plain text becomes an
    // empty object.
    const Json data = rawData.is_object() ? rawData : Json::object();
    // Call events are matched by prefix and handed on whole. They change nothing here, so the
    // listeners are not told.
    if (type.startsWith(QLatin1String("call_")) || type.startsWith(QLatin1String("group_call"))) {
        Q_EMIT callEvent(type, data);
        return;
    }
    if (type == QLatin1String("ready")) {
        // A new connection tells only what happens from now on.
        _noteEventGap();
        // The gap is noted before the sync starts, so the sync begins with the events already
        // marked as incomplete.
        _startSync();
        Q_EMIT realtimeReady();
        detach(
            [](AppState &state) -> QCoro::Task<> {
                try {
                    co_await state.refreshMe();
                } catch (...) {
                    // The account record stays as it was until the next refresh.
                }
            }(*this),
            "ready: ");
        if (_startedOffline) {
            // The start that could not reach the service completes here.
            _startedOffline = false;
            if (!needsOnboarding())
                _refreshWebPush();
            notifyListeners();
        }
        return;
    }

    if (type == QLatin1String("assistant")) {
        if (_account.me)
            _account.me->setAssistantAvailable(isTrue(member(data, "available")));
        // Availability belongs to the account record and needs a signed-in user, whereas the
        // online state is kept either way. Setting the time makes the event count as a fresh
        // check.
        _assistantOnline = isTrue(member(data, "online"));
        _assistantCheckedAt = _clock.now();
    } else if (type == QLatin1String("message")) {
        _onMessageEvent(data);
    } else if (type == QLatin1String("reaction")) {
        Q_EMIT reactionEvent(data);
        return;
    } else if (type == QLatin1String("conversation")) {
        _upsertConversation(Conversation::fromJson(data));
    } else if (type == QLatin1String("receipt")) {
        // Both ids are read before anything changes, so a malformed receipt throws and leaves the
        // marks as they were. A receipt for a conversation that is not loaded is ignored.
        const auto conversation = _account.conversations.find(requiredInt(data, "conversation_id"));
        const qint64 userId = requiredInt(data, "user_id");
        if (conversation != _account.conversations.end()) {
            for (Member &member : conversation->second.members) {
                if (member.userId != userId)
                    continue;
                // The loop variable hides the helper of the same name, hence the leading colons.
                // Both marks are replaced by what the receipt says, even where that is lower than
                // the local value.
                member.lastReadMessageId = truncatedInt(::member(data, "last_read_message_id"));
                member.lastDeliveredMessageId = truncatedInt(::member(data, "last_delivered_message_id"));
                break;
            }
        }
    } else if (type == QLatin1String("typing")) {
        _onTypingEvent(data);
    } else if (type == QLatin1String("presence")) {
        const auto contact = _account.contacts.find(truncatedInt(member(data, "user_id")).value_or(0));
        if (contact != _account.contacts.end()) {
            const Json *online = member(data, "online");
            // Three states are kept: online, offline and unknown. Anything other than a boolean
            // gives unknown.
            contact->second.online = online && online->is_boolean() ? std::optional<bool>(online->get<bool>())
                                                                    : std::nullopt;
            // The last-seen time changes only when the contact is said to be offline; coming
            // online leaves the earlier time in place.
            if (online && online->is_boolean() && !online->get<bool>()) {
                const auto seen = textValue(member(data, "last_seen_at"));
                contact->second.lastSeenAt = seen ? parseDate(*seen) : std::nullopt;
            }
        }
    } else if (type == QLatin1String("contact")) {
        _onContactEvent(data);
        _resyncAfterChange();
    } else if (type == QLatin1String("contact_request")) {
        _onContactRequestEvent(data);
        _resyncAfterChange();
    } else if (type == QLatin1String("blocks")) {
        // Both sets are replaced whole, as in the other list events below. If the event names
        // users 3 and 5, a block on 7 held until now is gone, so an event must carry the full
        // list.
        _account.blocked = idsAt(data, "user_ids");
        _account.blockedBy = idsAt(data, "blocked_by_user_ids");
        _startSync();
    } else if (type == QLatin1String("mutes")) {
        _account.mutedUntil = mutesOf(data);
        _resyncAfterChange();
    } else if (type == QLatin1String("locks")) {
        _setLocks(data);
        _resyncAfterChange();
    } else if (type == QLatin1String("archives")) {
        _account.archivedIds = idsAt(data, "conversation_ids");
        _resyncAfterChange();
    } else if (type == QLatin1String("privacy")) {
        _account.privacy = PrivacyChoices(data);
    } else if (type == QLatin1String("favorites")) {
        _account.favoriteIds = idsAt(data, "conversation_ids");
        _resyncAfterChange();
    } else if (type == QLatin1String("stars")) {
        _account.starredIds = idsAt(data, "message_ids");
        _resyncAfterChange();
    } else if (type == QLatin1String("kept")) {
        _account.keptIds = idsAt(data, "conversation_ids");
    } else if (type == QLatin1String("files_purged")) {
        _onPurged(idsAt(data, "ids"));
        _scheduleStorage();
    } else if (type == QLatin1String("hidden")) {
        _dropHidden(idsAt(data, "message_ids"));
    } else if (type == QLatin1String("conversations_removed")) {
        _forgetConversations(idsAt(data, "conversation_ids"));
    } else if (type == QLatin1String("block_status")) {
        const qint64 userId = truncatedInt(member(data, "user_id")).value_or(0);
        // This runs detached because the user's name may have to be fetched. The shared
        // notification below does not wait for it.
        detach(_onBlockStatus(userId, isTrue(member(data, "blocked"))), "block_status: ");
    } else if (type == QLatin1String("user")) {
        _onUserEvent(data);
    } else {
        // An unknown type changes nothing and wakes nobody.
        return;
    }
    notifyListeners();
}

void AppState::_onMessageEvent(const Json &data) {
    Message message = Message::fromJson(data);
    if (!_account.conversations.contains(message.conversationId)) {
        // The raw data is held, not the parsed message, because _fetchHeldConversation later
        // passes it through this same function.
        _holdForConversation(message.conversationId, data);
        return;
    }
    const auto loaded = _messages.constFind(message.conversationId);
    // This has to be settled before _upsertMessage, after which the id could be found in the list
    // and even a new message would look known. An edit of a loaded message is therefore not new.
    const bool isNew = loaded == _messages.cend() || !messageWithId(*loaded, message.id);
    const bool mine = _account.me && message.senderId == _account.me->id;
    const bool foreignNew = isNew && !mine && !message.isSystem() && !message.isDeleted();
    const bool sealed = message.e2ee.has_value();
    const qint64 conversationId = message.conversationId;
    const std::optional<qint64> sender = message.senderId;
    const bool system = message.isSystem();
    // The message is moved away on the next line, so what is still needed later is copied first.
    const Message asCame = message;
    // A new sealed message from someone else is flagged in this call and gets no incomingMessage
    // signal below; an unsealed one gets the signal and no flag.
    _upsertMessage(std::move(message), foreignNew && sealed);
    // The service tells every message in the order it stores them: once the
    // events are complete, none before this one can be missing.
    if (_eventsComplete && _heldMessages.isEmpty())
        _account.cursor = std::max(_account.cursor, asCame.id);
    // Only a first arrival with attachments schedules this, so later changes to the same message
    // do not repeat it.
    if (isNew && !asCame.attachments.isEmpty())
        _scheduleAutoFill();
    if (mine && (asCame.kind != QLatin1String("text") || asCame.isDeleted()))
        _scheduleStorage();
    if (foreignNew && !sealed)
        Q_EMIT incomingMessage(asCame);
    if (sender) {
        // The arrival of a message ends its sender's typing mark. Without this the sender would
        // still appear to be typing for up to six seconds after the message is shown.
        if (auto typing = _typing.find(conversationId); typing != _typing.end()) {
            typing->remove(*sender);
            if (typing->isEmpty())
                _typing.erase(typing);
        }
        if (auto recording = _recording.find(conversationId); recording != _recording.end())
            recording->remove(*sender);
    }
    // Own and system messages need no acknowledgement. A changed message from someone else also
    // passes here, not only a new one.
    if (!mine && !system)
        Q_EMIT deliveredDue(conversationId);
}

void AppState::_onTypingEvent(const Json &data) {
    const qint64 conversationId = requiredInt(data, "conversation_id");
    const qint64 userId = requiredInt(data, "user_id");
    // The stored time is when the mark ends, not when it began, and a repeated event simply
    // overwrites it with a later one.
    _typing[conversationId].insert(userId, _clock.now().addMSecs(typingMarkLife.count()));
    // A user who goes from recording back to typing has to leave the recording set, otherwise
    // typingKey would go on reporting a recording.
    if (textValue(member(data, "activity")) == QLatin1String("recording"))
        _recording[conversationId].insert(userId);
    else if (auto recording = _recording.find(conversationId); recording != _recording.end())
        recording->remove(userId);
    // One timer serves every conversation. It is started by the first mark and left running by
    // later ones.
    if (!_typingTimer.active())
        _typingTimer = _clock.periodic(typingTick, [this] { _expireTyping(); });
}

// Only the typing marks are swept. An id left in the recording set has no effect, since typingKey
// consults that set just for users whose mark is live.
void AppState::_expireTyping() {
    const QDateTime now = _clock.now();
    bool wentAny = false;
    for (auto conversation = _typing.begin(); conversation != _typing.end();) {
        for (auto mark = conversation->begin(); mark != conversation->end();) {
            if (*mark < now) {
                mark = conversation->erase(mark);
                wentAny = true;
            } else {
                ++mark;
            }
        }
        // A conversation without marks is removed as well; otherwise the hash would never become
        // empty and the timer below would never stop.
        conversation = conversation->isEmpty() ? _typing.erase(conversation) : std::next(conversation);
    }
    if (_typing.isEmpty())
        _typingTimer.cancel();
    // A tick that removes nothing does not wake the listeners.
    if (wentAny)
        notifyListeners();
}

QList<qint64> AppState::typingIn(qint64 conversationId) const {
    QList<qint64> users = _typing.value(conversationId).keys();
    // The keys of a hash come in no fixed order; sorting gives the same list for the same users.
    std::sort(users.begin(), users.end());
    return users;
}

void AppState::_onContactEvent(const Json &data) {
    const Json *user = member(data, "user");
    if (!user || !user->is_object())
        throw FormatException(QStringLiteral("contact"), QStringLiteral("user"), QStringLiteral("must be an object"));
    if (textValue(member(data, "status")) == QLatin1String("removed")) {
        // A removal needs only the id, so it is handled before the full user record is parsed.
        _account.contacts.erase(truncatedInt(member(*user, "id")).value_or(0));
        return;
    }
    UserInfo contact = UserInfo::fromJson(*user);
    // A preference that was never set counts as not switched off, so the signal goes out by
    // default. The contact is stored below in either case.
    if (isTrue(member(data, "accepted")) && !_prefs.getBool(QStringLiteral("notif_off")).value_or(false))
        Q_EMIT contactAccepted(contact);
    // The id is copied first because the contact is moved into the map on the next line, and both
    // filters still need it.
    const qint64 id = contact.id;
    _account.contacts.insert_or_assign(id, std::move(contact));
    // Once the user is a contact, no request in either direction can still be open, so both lists
    // drop theirs.
    _account.incoming.removeIf([id](const ContactRequest &request) { return request.from.id == id; });
    _account.outgoing.removeIf([id](const ContactRequest &request) { return request.to.id == id; });
}

void AppState::_onContactRequestEvent(const Json &data) {
    if (textValue(member(data, "status")) == QLatin1String("cancelled")) {
        const auto id = truncatedInt(member(data, "id"));
        // Without a readable id the optional is empty and equals no request, so nothing is
        // removed.
        _account.incoming.removeIf([id](const ContactRequest &request) { return request.id == id; });
        return;
    }
    ContactRequest request = ContactRequest::fromJson(data);
    // A request told twice replaces the earlier entry and moves to the front, so the list holds it
    // once.
    _account.incoming.removeIf([&request](const ContactRequest &old) { return old.id == request.id; });
    _account.incoming.prepend(request);
    if (!_prefs.getBool(QStringLiteral("notif_off")).value_or(false))
        Q_EMIT contactRequested(request);
}

void AppState::_onUserEvent(const Json &data) {
    const UserInfo user = UserInfo::fromJson(data);
    if (auto contact = _account.contacts.find(user.id); contact != _account.contacts.end()) {
        // The fields are copied one by one so that the contact's online state and last-seen time,
        // which presence events maintain, are not overwritten.
        contact->second.displayName = user.displayName;
        contact->second.status = user.status;
        contact->second.avatarVersion = user.avatarVersion;
        contact->second.badge = user.badge;
    }
    // For the user's own id the event serves only as a hint: the account record is fetched again
    // in full.
    if (_account.me && user.id == _account.me->id)
        detach(refreshMe(), "user: ");
    _startSync();
}

// An unknown user gives no value rather than "?", which tells _onBlockStatus that the name has to
// be fetched.
std::optional<QString> AppState::_knownName(qint64 userId) const {
    if (const auto contact = _account.contacts.find(userId); contact != _account.contacts.end())
        return contact->second.displayName;
    for (const auto &[id, conversation] : _account.conversations)
        for (const Member &member : conversation.members)
            if (member.userId == userId)
                return member.displayName;
    return std::nullopt;
}

QCoro::Task<> AppState::_onBlockStatus(qint64 userId, bool blocked) {
    std::optional<QString> name = _knownName(userId);
    if (!name) {
        try {
            const Json user = co_await _api.get(QStringLiteral("/api/users/%1").arg(userId));
            name = textValue(member(user, "display_name"));
        } catch (const std::exception &) {
            // Shown as "?" below.
        }
    }
    const QString shown = name.value_or(QStringLiteral("?"));
    // The preference silences only the signal; the onBlockStatus callback runs regardless.
    if (!_prefs.getBool(QStringLiteral("notif_off")).value_or(false))
        Q_EMIT blockStatusChanged(userId, shown, blocked);
    if (onBlockStatus)
        onBlockStatus(shown, blocked);
}

// While the flag is down, _onMessageEvent leaves the cursor where it is. The counter rises with
// each gap, so two gaps can be told apart where the flag alone would show one.
void AppState::_noteEventGap() {
    ++_eventGaps;
    _eventsComplete = false;
}

void AppState::_holdForConversation(qint64 conversationId, const Json &data) {
    QList<Json> &held = _heldMessages[conversationId];
    held.append(data);
    // Only the first held message starts a fetch: three messages arriving meanwhile share it.
    // `held` must not be used after this call, since the fetch takes the entry out of the hash.
    if (held.size() == 1)
        detach(_fetchHeldConversation(conversationId), "conversation inconnue : ");
}

QCoro::Task<> AppState::_fetchHeldConversation(qint64 conversationId) {
    // The session can change during the await. Comparing the token afterwards keeps messages held
    // under one session from being applied to another.
    const std::optional<QString> token = _api.token;
    std::exception_ptr failure;
    try {
        co_await _reloadConversation(conversationId);
    } catch (...) {
        // The exception is kept rather than passed on at once, because the held entry must be
        // removed after a failure too. If it stayed, the next message would not be the first in
        // its list and no new fetch would start.
        failure = std::current_exception();
    }
    const QList<Json> held = _heldMessages.take(conversationId);
    // Messages of a conversation that cannot be shown are neither shown nor told.
    if (failure || _api.token != token || !_account.conversations.contains(conversationId)) {
        qCWarning(lcState) << "discussion " << conversationId << " introuvable : " << held.size()
                           << " message(s) écarté(s)";
        // The next complete sync brings them back, if they can be shown at all.
        _noteEventGap();
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // The messages are replayed in the order they came. The conversation is known by now, so they
    // are not held again, and each gets the same checks and signals as a direct arrival.
    for (const Json &data : held)
        _onMessageEvent(data);
    // The notification in _onEvent went out while these messages were still held, so the listeners
    // need another one.
    notifyListeners();
}
