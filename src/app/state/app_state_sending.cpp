// The sending road: a pending message shows at once, is sealed for the
// conversation's current key epoch, posted through the message pacer, and
// replaced by the service's stored message. A failed send keeps its body (or
// its whole action) for a retry that posts the same client id again, which
// the service takes only once.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/send_pace.h"
#include "crypto/e2ee_service.h"
#include "state/app_state_logging.h"
#include "api/json.h"

#include <QPointer>
#include <QRandomGenerator>

namespace {

// Below 2147483647: the range the service accepts for the random part.
constexpr quint32 clientIdRandomBound = 2147483647;
// Counts all tries, the first one included.
constexpr int epochAttempts = 3;

// The attachment list sent in clear beside the seal: only ids and thumbnail ids.
Json clearAttachments(const Json &descriptions) {
    Json clear = Json::array();
    for (const Json &description : descriptions) {
        Json entry{{"id", description.value("id", Json(0))}};
        const Json thumbnail = description.value("thumbnail_id", Json(0));
        // A thumbnail id that is missing, zero or not a number is left out. An entry with id 7 and
        // thumbnail 0 therefore becomes just the id 7.
        if (thumbnail.is_number() && thumbnail != Json(0))
            entry["thumbnail_id"] = thumbnail;
        clear.push_back(std::move(entry));
    }
    return clear;
}

// Reads the full descriptions kept under the underscore key, which _sendBody never copies to the
// clear part. A missing or malformed list counts as empty.
Json attachmentsOf(const Json &body) {
    const auto found = body.find("_attachments");
    return found != body.end() && found->is_array() ? *found : Json::array();
}

}  // namespace

QString AppState::_newClientId() const {
    // Milliseconds scaled to microseconds, so the last three digits are zero: 1700000000123 gives
    // 1700000000123000. Messages made within the same millisecond differ by the random part.
    const qint64 micros = _clock.now().toMSecsSinceEpoch() * 1000;
    return QStringLiteral("%1-%2").arg(micros).arg(QRandomGenerator::system()->bounded(clientIdRandomBound));
}

// Shows the message before anything is sent. Without an account it throws, and nothing is added to
// the list.
Message AppState::_addPending(qint64 conversationId, const QString &kind, const QString &text,
                              std::optional<qint64> replyToId) {
    if (!_account.me)
        throw ApiException(401, QStringLiteral("unauthorized"), QStringLiteral("non connecté"));
    Message pending;
    // Local ids count down from zero, giving -1, -2 and so on, so they can't meet the service's
    // ids, which _sendFailed takes to start at 1.
    pending.id = -++_localId;
    pending.conversationId = conversationId;
    pending.senderId = _account.me->id;
    pending.clientId = _newClientId();
    pending.kind = kind;
    pending.text = text;
    pending.setReplyToId(replyToId);
    pending.createdAt = _clock.now();
    pending.sendState = SendState::pending;
    _upsertMessage(pending);
    notifyListeners();
    return pending;
}

QCoro::Task<> AppState::sendText(qint64 conversationId, QString text, std::optional<qint64> replyToId) {
    const Message pending = _addPending(conversationId, QStringLiteral("text"), text, replyToId);
    _maybeEffect(conversationId, text);
    Json body{{"client_id", pending.clientId->toStdString()}, {"kind", "text"}, {"text", text.toStdString()}};
    if (replyToId)
        body["reply_to_id"] = *replyToId;
    co_await _postMessage(conversationId, pending, std::move(body));
}

// Carries a pending message to its stored form: keep the body, wait for a turn, post through the
// pacer, then swap in the answer. A genuine failure is marked on the message and thrown again;
// both first sends and retries come through here.
QCoro::Task<> AppState::_postMessage(qint64 conversationId, Message pending, Json body) {
    const QString clientId = *pending.clientId;
    const qint64 senderId = pending.senderId.value_or(0);
    // Kept before the first wait, so a retry is possible wherever the send stops.
    _retryBodies.insert(clientId, body);
    // The state may go, or the session end, while the post travels.
    const QPointer<AppState> self(this);
    // Tests the guarded pointer first, since the account can be read only while the state exists.
    // Comparing the user id also catches a sign-in as someone else.
    const auto sameSession = [this, &self, senderId] { return self && _account.me && _account.me->id == senderId; };
    // Posts start in the order they were made (see SendTurns); a turn ends
    // with the post's first answer, or once the pacer queued it.
    std::pair<SendTurns::Turn, SendTurns::Waiter> place = _sendTurns.take();
    // Shared because both the wait handler and this coroutine release it, whichever comes first.
    const auto turn = std::make_shared<SendTurns::Turn>(std::move(place.first));
    co_await place.second;
    Json answer;
    bool storedMeanwhile = false;
    try {
        // The wait for the turn may have outlasted the session, so it is tested again before
        // posting.
        if (!sameSession())
            throw ApiException(401, QStringLiteral("unauthorized"), QStringLiteral("session terminée"));
        SendPace::Send send = [this, conversationId, body]() { return _sendBody(conversationId, body); };
        SendPace::WaitHandler onWait = [this, self, pending, turn](bool waiting) {
            // Once the pacer holds the message, the next send may take its place in line without
            // waiting for this answer.
            turn->release();
            if (self)
                _sendWaits(pending, waiting);
        };
        answer = co_await _messagePace->run(std::move(send), std::move(onWait));
        turn->release();
    } catch (...) {
        // Released on failure too, otherwise later sends would wait behind this one.
        turn->release();
        // After a change of session the error goes on without touching the new session's messages.
        // Otherwise _sendFailed decides whether it was a real failure.
        if (!sameSession() || _sendFailed(pending, std::current_exception()))
            throw;
        storedMeanwhile = true;
    }
    // The service's copy came by its event before the answer was lost: sent.
    if (storedMeanwhile || !sameSession())
        co_return;
    // The send is settled, so canRetry must no longer find anything for this client id.
    _retryBodies.remove(clientId);
    _retryActions.remove(clientId);
    Message stored = Message::fromJson(answer);
    if (stored.e2ee) {
        // Our own words need no opening: the local plaintext is the content.
        QList<AttachmentRef> attachments;
        for (const Json &description : attachmentsOf(body))
            attachments.append(AttachmentRef::fromJson(description));
        stored = stored.withContent(E2EEState::open, std::move(attachments),
                                    QString::fromStdString(body.value("text", std::string())));
    }
    _upsertMessage(std::move(stored));
    notifyListeners();
}

// Splits the body in two: text and full attachment descriptions go into the seal, the rest travels
// in clear. Keys starting with an underscore and "text" are filtered out, so a plain text message
// leaves client_id, kind and an empty attachment list outside the seal.
QCoro::Task<Json> AppState::_sendBody(qint64 conversationId, Json body) {
    Json clear = Json::object();
    for (const auto &[key, value] : body.items())
        if (!key.starts_with('_') && key != "text")
            clear[key] = value;
    co_await _checkCanSend(conversationId);
    const Json attachments = attachmentsOf(body);
    const Json content{{"text", body.value("text", Json(""))}, {"attachments", attachments}};
    const QString clientId = QString::fromStdString(body.value("client_id", std::string()));
    const QString kind = QString::fromStdString(body.value("kind", std::string()));
    clear["attachments"] = clearAttachments(attachments);
    const QString path = QStringLiteral("/api/conversations/%1/messages").arg(conversationId);
    // Called once per attempt with the conversation as it then stands, so the content is sealed
    // again for the current key, always under the same client id. _withEpoch holds this closure by
    // value, which keeps its captures alive while the post waits.
    EpochOperation post = [this, clear, content, clientId, kind, path](Conversation conversation) -> QCoro::Task<Json> {
        Json request = clear;
        request["e2ee"] = e2ee().seal(conversation, content, clientId, kind);
        co_return co_await _api.post(path, request);
    };
    co_return co_await _withEpoch(conversationId, std::move(post));
}

QCoro::Task<> AppState::_checkCanSend(qint64 conversationId) {
    Conversation conversation;
    if (const auto found = _account.conversations.find(conversationId); found != _account.conversations.end())
        conversation = found->second;
    else
        conversation = co_await _reloadConversation(conversationId);
    co_await e2ee().checkCanSend(std::move(conversation));
}

// Runs an operation that needs a usable conversation key and repairs the epoch between tries.
// After "key_rotation_needed" the conversation is reloaded and a new epoch made; after
// "epoch_conflict" it is reloaded and its current key used if this device has it. The third
// failure, or any other error, goes to the caller.
QCoro::Task<Json> AppState::_withEpoch(qint64 conversationId, EpochOperation operation) {
    bool newEpoch = false;
    for (int attempt = 1;; ++attempt) {
        Conversation conversation;
        if (const auto found = _account.conversations.find(conversationId); found != _account.conversations.end())
            conversation = found->second;
        else
            conversation = co_await _reloadConversation(conversationId);
        QString code;
        try {
            // A new epoch is made on request, for a conversation not yet encrypted, or when this
            // device lacks the key of the current epoch.
            if (newEpoch || !conversation.e2ee || !e2ee().hasConversationKey(conversation.id, conversation.keyEpoch)) {
                const Json updated = co_await e2ee().newEpoch(conversation);
                conversation = Conversation::fromJson(updated);
                // Stored at once, so that other sends and the next attempt start from the new
                // epoch.
                _upsertConversation(conversation);
            }
            co_return co_await operation(conversation);
        } catch (const ApiException &error) {
            const bool epochTrouble = error.error == QLatin1String("key_rotation_needed") ||
                                      error.error == QLatin1String("epoch_conflict");
            if (attempt >= epochAttempts || !epochTrouble)
                throw;
            // Carried out of the handler because co_await isn't allowed inside a catch block.
            code = error.error;
        }
        co_await _reloadConversation(conversationId);
        newEpoch = code == QLatin1String("key_rotation_needed");
    }
}

// Returns true when the failure is real and the caller should throw it again, false when the
// service's copy is already in the list.
bool AppState::_sendFailed(const Message &message, std::exception_ptr error) {
    Message *loaded = _loadedMessage(message.conversationId, message.id);
    if (!loaded) {
        // The service's copy took its place (its event came before an answer
        // that was then lost): the message is sent, nothing is left to retry.
        const QList<Message> list = _messages.value(message.conversationId);
        const bool stored = message.clientId && std::any_of(list.begin(), list.end(), [&message](const Message &m) {
            // A positive id marks a message stored by the service; client id and sender must both
            // match for it to be the same one.
            return m.id >= 1 && m.clientId == message.clientId && m.senderId == message.senderId;
        });
        if (stored) {
            _retryBodies.remove(*message.clientId);
            _retryActions.remove(*message.clientId);
        }
        // Also true when the pending message is simply gone, for example discarded by the user, so
        // the error isn't swallowed.
        return !stored;
    }
    loaded->sendState = SendState::failed;
    loaded->setSendError(std::move(error));
    loaded->waiting = false;
    notifyListeners();
    return true;
}

void AppState::_sendWaits(const Message &message, bool waiting) {
    // Does nothing once the pending message has been replaced or discarded, as its local id is no
    // longer found.
    if (Message *loaded = _loadedMessage(message.conversationId, message.id)) {
        loaded->waiting = waiting;
        notifyListeners();
    }
}

bool AppState::canRetry(const Message &message) const {
    // Possible only while a body or an action is held, so the answer turns false after success or
    // discarding.
    return message.clientId && (_retryBodies.contains(*message.clientId) || _retryActions.contains(*message.clientId));
}

QCoro::Task<> AppState::retry(Message message) {
    if (!canRetry(message))
        co_return;
    const QString clientId = *message.clientId;
    if (Message *loaded = _loadedMessage(message.conversationId, message.id)) {
        // A send still under way is not started a second time.
        if (loaded->sendState != SendState::failed)
            co_return;
        loaded->sendState = SendState::pending;
        loaded->setSendError(nullptr);
        // Continues with the list's current version instead of the caller's possibly older copy.
        message = *loaded;
    }
    notifyListeners();
    if (const auto body = _retryBodies.constFind(clientId); body != _retryBodies.cend()) {
        // Copied out because _postMessage writes to the same table, after which the iterator can't
        // be relied on.
        const Json held = *body;
        co_await _postMessage(message.conversationId, message, held);
        co_return;
    }
    // A copy as well, so the action stays alive while it runs even if its entry is removed on the
    // way.
    const auto action = _retryActions.value(clientId);
    co_await action();
}

// Removes the message by its local id and drops whatever was held for a retry, so nothing can send
// it again from here.
void AppState::discardFailed(const Message &message) {
    if (auto list = _messages.find(message.conversationId); list != _messages.end())
        list->removeIf([&message](const Message &m) { return m.id == message.id; });
    if (message.clientId) {
        _retryBodies.remove(*message.clientId);
        _retryActions.remove(*message.clientId);
    }
    notifyListeners();
}
