// Operations on one message or one conversation after it exists. Each asks
// the service first; the state its answer carries then replaces the local
// state, and nothing changes locally when the service refuses. Forwarding
// alone shows its pending message at once, like a send.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/json_read.h"
#include "api/send_pace.h"
#include "crypto/e2ee_service.h"
#include "state/app_state_logging.h"
#include "state/message_merge.h"
#include "state/mutes.h"

#include <stdexcept>

namespace {

QString messagePath(qint64 messageId) { return QStringLiteral("/api/messages/%1").arg(messageId); }

QString conversationPath(qint64 conversationId) { return QStringLiteral("/api/conversations/%1").arg(conversationId); }

// The ids of an answer's list; a missing or non-list value is the empty set.
IdSet answerIds(const Json &answer, const char *key) {
    const Json *value = member(answer, key);
    return value && value->is_array() ? idsOf(*value) : IdSet();
}

// Turns one of my marks on a message or conversation on or off; the answer lists every id that has the mark now.
QCoro::Task<IdSet> putMark(ApiClient &api, QString path, const char *field, bool on, const char *idsKey) {
    const Json request{{field, on}};
    const Json answer = co_await api.put(path, request);
    co_return answerIds(answer, idsKey);
}

}  // namespace

QCoro::Task<> AppState::editMessage(Message message, QString text) {
    // Sealing the new text needs the client id and the current version, so a message without
    // either cannot be edited.
    if (!message.clientId || !message.e2ee)
        throw ApiException(400, QStringLiteral("bad_request"), QStringLiteral("message non modifiable"));
    // An edit seals the whole content anew. The attachments are put in again, since the text alone
    // would leave the message without its files.
    Json attachments = Json::array();
    for (const AttachmentRef &attachment : message.attachments)
        attachments.push_back(attachment.toJson());
    const Json content{{"text", text.toStdString()}, {"attachments", attachments}};
    const QString clientId = *message.clientId;
    const QString kind = message.kind;
    // Each edit is sealed one version higher than the message it replaces: version 3 becomes 4.
    const qint64 version = message.e2ee->version + 1;
    const QString path = messagePath(message.id);
    // Sealing happens inside the operation, so it uses the conversation that _withEpoch() hands in
    // and not one looked up beforehand. The values are captured by copy because the operation runs
    // across awaits.
    EpochOperation edit = [this, content, clientId, kind, version, path](Conversation conversation) -> QCoro::Task<Json> {
        const Json payload = e2ee().seal(conversation, content, clientId, kind, version);
        const Json request{{"e2ee", payload}};
        co_return co_await _api.patch(path, request);
    };
    const Json answer = co_await _withEpoch(message.conversationId, std::move(edit));
    // The text and attachments are already known here, so they are put on the answer as opened
    // content and the sealed payload need not be decrypted again.
    _upsertMessage(Message::fromJson(answer).withContent(E2EEState::open, message.attachments, text));
    notifyListeners();
}

QCoro::Task<> AppState::deleteMessage(Message message) {
    // The deletion comes back as a "message" event carrying deleted_at.
    co_await _api.delete_(messagePath(message.id));
}

QCoro::Task<> AppState::hideMessage(Message message) {
    const QString path = messagePath(message.id) + QStringLiteral("/hide");
    co_await _api.post(path);
    // Comes after the request, so a message whose hiding was refused stays visible.
    _dropHidden(IdSet{message.id});
}

QCoro::Task<> AppState::toggleReaction(Message message, QString emoji) {
    const qint64 myId = _account.me ? _account.me->id : 0;
    // Adding or removing is decided from the message as it was passed in. My id under this very
    // emoji means removal; my other reactions do not matter.
    const bool removal = std::any_of(message.reactions.begin(), message.reactions.end(), [&](const Reaction &r) {
        return r.emoji == emoji && r.userIds.contains(myId);
    });
    // Only an added reaction counts as a use of the emoji, and it is counted before the service
    // answers.
    if (!removal)
        _countReaction(emoji);
    const QString path = messagePath(message.id) + QStringLiteral("/reactions");
    SendPace::Send send = [this, removal, path, emoji]() -> QCoro::Task<Json> {
        if (removal) {
            const ApiClient::Query query{{QStringLiteral("emoji"), emoji}};
            co_return co_await _api.delete_(path, query);
        }
        const Json request{{"emoji", emoji.toStdString()}};
        co_return co_await _api.post(path, request);
    };
    // Reactions have a pace of their own, so they do not queue behind the sends that go through
    // _messagePace.
    const Json answer = co_await _reactionPace->run(std::move(send));
    // Without an object there is no message to merge, and the loaded one stays as it is.
    if (!answer.is_object())
        co_return;
    _upsertMessage(Message::fromJson(answer));
    notifyListeners();
}

QCoro::Task<> AppState::setStarred(qint64 messageId, bool starred) {
    const QString path = messagePath(messageId) + QStringLiteral("/star");
    // The answer replaces the whole set rather than this one id, so marks changed on another
    // device arrive with it. The archive and favourite methods below work the same way.
    _account.starredIds = co_await putMark(_api, path, "starred", starred, "message_ids");
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<> AppState::setArchived(qint64 conversationId, bool archived) {
    const QString path = conversationPath(conversationId) + QStringLiteral("/archive");
    _account.archivedIds = co_await putMark(_api, path, "archived", archived, "conversation_ids");
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<> AppState::setFavorite(qint64 conversationId, bool favorite) {
    const QString path = conversationPath(conversationId) + QStringLiteral("/favorite");
    _account.favoriteIds = co_await putMark(_api, path, "favorite", favorite, "conversation_ids");
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<> AppState::setMute(qint64 conversationId, qint64 seconds) {
    const QString path = conversationPath(conversationId) + QStringLiteral("/mute");
    const Json request{{"seconds", seconds}};
    const Json answer = co_await _api.put(path, request);
    const Json *mutes = member(answer, "mutes");
    // Every mute is replaced by the answer's; an answer without a mutes object leaves none.
    _account.mutedUntil = mutes && mutes->is_object() ? mutesOf(*mutes) : std::map<qint64, QDateTime>();
    _resyncAfterChange();
    notifyListeners();
}

QCoro::Task<> AppState::setEphemeral(qint64 conversationId, qint64 seconds) {
    const QString path = conversationPath(conversationId) + QStringLiteral("/ephemeral");
    const Json request{{"seconds", seconds}};
    const Json answer = co_await _api.put(path, request);
    _upsertConversation(Conversation::fromJson(answer));
    notifyListeners();
}

QCoro::Task<QList<MessageReceipt>> AppState::messageReceipts(qint64 messageId) {
    const QString path = messagePath(messageId) + QStringLiteral("/receipts");
    const Json answer = co_await _api.get(path);
    QList<MessageReceipt> receipts;
    // An answer that is not a list gives no receipts rather than an error.
    if (answer.is_array())
        for (const Json &element : answer)
            receipts.append(MessageReceipt::fromJson(element));
    co_return receipts;
}

QCoro::Task<qint64> AppState::openDirect(qint64 userId) {
    const QString path = QStringLiteral("/api/conversations/direct");
    const Json request{{"user_id", userId}};
    const Json answer = co_await _api.post(path, request);
    Conversation conversation = Conversation::fromJson(answer);
    // Taken before the conversation is moved away on the next line.
    const qint64 id = conversation.id;
    _upsertConversation(std::move(conversation));
    notifyListeners();
    co_return id;
}

QCoro::Task<> AppState::clearConversation(qint64 conversationId, bool keep) {
    const QString path = conversationPath(conversationId) + QStringLiteral("/clear");
    // The body is sent only to keep the conversation; a plain clear posts none.
    if (keep) {
        const Json request{{"keep", true}};
        co_await _api.post(path, request);
    } else {
        co_await _api.post(path);
    }
    // Follows the choice just accepted, so clearing without keep also undoes an earlier keep.
    if (keep)
        _account.keptIds.insert(conversationId);
    else
        _account.keptIds.erase(conversationId);

    // Nothing below awaits, so this reference cannot be invalidated by other work on _messages in
    // between.
    QList<Message> &loaded = _messages[conversationId];
    // Has to be found before the messages are removed. With ids 40 and 41 loaded it is 41; with
    // none loaded it stays 0 and moves no mark.
    qint64 newest = 0;
    for (const Message &message : loaded)
        newest = std::max(newest, message.id);
    const auto conversation = _account.conversations.find(conversationId);
    if (_account.me && conversation != _account.conversations.end()) {
        for (Member &mine : conversation->second.members) {
            if (mine.userId != _account.me->id)
                continue;
            // The marks only move forward: one already at 90 stays there when the newest loaded
            // message is 80.
            mine.clearedMessageId = std::max(mine.clearedMessageId, newest);
            mine.lastReadMessageId = std::max(mine.lastReadMessageId.value_or(0), newest);
            break;
        }
    }
    // Entries with an id below 1 stay in the list. The removal runs before _forgetMedia() does its
    // search, so the removed messages no longer hold their files.
    _forgetMedia(removeMessagesIf(loaded, [](const Message &m) { return m.id >= 1; }));
    _markConv(conversationId);
    notifyListeners();
}

QCoro::Task<> AppState::forward(Message message, qint64 targetConversationId) {
    const Message pending = _addPending(targetConversationId, message.kind, message.text);
    // The retry works on the same pending message and so sends the same client id again. The
    // lambda takes its copy of the message before the next line moves it.
    _retryActions.insert(*pending.clientId, [this, message, pending]() { return _forward(message, pending); });
    co_await _forward(std::move(message), pending);
}

QCoro::Task<> AppState::_forward(Message source, Message pending) {
    const qint64 target = pending.conversationId;
    // Declared outside the try, because the body is built after it.
    Json attachments = Json::array();
    try {
        co_await _checkCanSend(target);
        const QString base = conversationPath(target) + QStringLiteral("/attachments/%1/forward");
        for (const AttachmentRef &attachment : source.attachments) {
            // Tested before the copy is requested, as nobody could open the copied file without
            // the key.
            if (!attachment.key)
                throw std::runtime_error(
                    QStringLiteral("clé du fichier %1 inconnue").arg(attachment.id).toStdString());
            const QString path = base.arg(attachment.id);
            SendPace::Send send = [this, path]() { return _api.post(path); };
            SendPace::WaitHandler onWait = [this, pending](bool waiting) { _sendWaits(pending, waiting); };
            // The service copies the file and gives it a new id. The send goes through the message
            // pace, and a wait is shown on the pending message.
            const Json copied = co_await _messagePace->run(std::move(send), std::move(onWait));
            const qint64 newId = storedId(copied, "attachment");
            // The copy is the same encrypted file, so the old key opens it; it is recorded under
            // the new id, where _keyOf() looks.
            _fileKeys.insert(newId, QByteArray::fromBase64(attachment.key->toLatin1()));
            Json description = attachment.toJson();
            // The description still names the source's file and thumbnail. The id is replaced, and
            // the thumbnail fields come back only if its own copy succeeds below.
            description["id"] = newId;
            description.erase("thumbnail_id");
            description.erase("thumbnail_key");
            if (attachment.thumbnailId != 0 && attachment.thumbnailKey) {
                // The thumbnail has a try of its own: if its copy fails, the file is still
                // forwarded, without a preview.
                try {
                    const QString thumbnailPath = base.arg(attachment.thumbnailId);
                    SendPace::Send sendThumbnail = [this, thumbnailPath]() { return _api.post(thumbnailPath); };
                    const Json thumbnail = co_await _messagePace->run(std::move(sendThumbnail));
                    const qint64 thumbnailId = storedId(thumbnail, "attachment");
                    _fileKeys.insert(thumbnailId, QByteArray::fromBase64(attachment.thumbnailKey->toLatin1()));
                    description["thumbnail_id"] = thumbnailId;
                    description["thumbnail_key"] = attachment.thumbnailKey->toStdString();
                } catch (const std::exception &error) {
                    qCDebug(lcState) << "transfert de l'aperçu : " << error.what();
                }
            }
            attachments.push_back(std::move(description));
        }
    } catch (...) {
        // The pending message is marked as failed, and the exception still goes on to whoever
        // awaits the forward.
        _sendFailed(pending, std::current_exception());
        throw;
    }
    Json body{{"client_id", pending.clientId->toStdString()},
              {"kind", source.kind.toStdString()},
              {"text", source.text.toStdString()},
              {"forwarded", true},
              {"_attachments", std::move(attachments)}};
    co_await _postMessage(target, pending, std::move(body));
}
