// Group administration: creation, title and description, photo, members,
// roles and ownership. Each answer is the conversation as the service now
// has it; a removal is followed by a full sync instead.
#include "state/app_state.h"

#include "api/api_client.h"
#include "platform/outgoing_file.h"
#include "api/json.h"

namespace {

// The rest is appended as it stands and must bring its own slash: groupPath(12, "/avatar") gives
// "/api/conversations/12/avatar".
QString groupPath(qint64 conversationId, const char *rest = "") {
    return QStringLiteral("/api/conversations/") + QString::number(conversationId) + QLatin1String(rest);
}

QString memberPath(qint64 conversationId, qint64 userId) {
    return groupPath(conversationId, "/members/") + QString::number(userId);
}

}  // namespace

// Common end of the calls that answer with a conversation: the local one is updated from the
// answer, and only then are listeners told.
void AppState::_storeConversation(const Json &answer) {
    _upsertConversation(Conversation::fromJson(answer));
    notifyListeners();
}

QCoro::Task<qint64> AppState::createGroup(QString title, QList<qint64> memberIds, QString description,
                                          std::optional<OutgoingFile> photo) {
    const Json body{{"title", toStdString(title)},
                    {"description", toStdString(description.trimmed())},
                    {"member_ids", Json(std::vector<qint64>(memberIds.begin(), memberIds.end()))}};
    const Json answer = co_await _api.post(QStringLiteral("/api/conversations/group"), body);
    const Conversation created = Conversation::fromJson(answer);
    _upsertConversation(created);
    notifyListeners();
    // The group exists and is already stored at this point. If the photo fails, the exception
    // reaches the caller in place of the id, but the group remains.
    if (photo)
        co_await setGroupPhoto(created.id, *photo);
    co_return created.id;
}

// Both fields are sent each time, so a caller changing one must pass the current value of the
// other.
QCoro::Task<> AppState::updateGroup(qint64 conversationId, QString title, QString description) {
    const Json body{{"title", toStdString(title.trimmed())}, {"description", toStdString(description.trimmed())}};
    _storeConversation(co_await _api.patch(groupPath(conversationId), body));
}

QCoro::Task<> AppState::setGroupPhoto(qint64 conversationId, OutgoingFile photo) {
    // The processed bytes, not the original file, are what is uploaded and cached below.
    const QByteArray bytes = co_await _strippedPicture(photo, maxGroupPhotoBytes);
    const Json answer = co_await _api.putBytes(groupPath(conversationId, "/avatar"), mimeFor(photo.name()).toLatin1(), bytes);
    const Conversation changed = Conversation::fromJson(answer);
    // The key carries the new version from the answer: group 12 at version 3 is stored as "g12:3",
    // so an older picture is not mistaken for it. Filling the cache before listeners are told
    // means the new picture is there when they redraw.
    _avatars.put(QLatin1Char('g') + QString::number(conversationId) + QLatin1Char(':') +
                     QString::number(changed.avatarVersion),
                 bytes);
    _upsertConversation(changed);
    notifyListeners();
}

QCoro::Task<> AppState::deleteGroupPhoto(qint64 conversationId) {
    _storeConversation(co_await _api.delete_(groupPath(conversationId, "/avatar")));
}

QCoro::Task<> AppState::addMembers(qint64 conversationId, QList<qint64> userIds) {
    const Json body{{"user_ids", Json(std::vector<qint64>(userIds.begin(), userIds.end()))}};
    _storeConversation(co_await _api.post(groupPath(conversationId, "/members"), body));
}

// The answer is not read here; the member list changes locally through the sync that follows. If
// the request throws, no sync is made.
QCoro::Task<> AppState::removeMember(qint64 conversationId, qint64 userId) {
    co_await _api.delete_(memberPath(conversationId, userId));
    co_await sync();
}

QCoro::Task<> AppState::setMemberRole(qint64 conversationId, qint64 userId, QString role) {
    const Json body{{"role", toStdString(role)}};
    _storeConversation(co_await _api.patch(memberPath(conversationId, userId), body));
}

// Roles are not adjusted locally: the stored conversation is taken from the service's answer.
QCoro::Task<> AppState::transferOwnership(qint64 conversationId, qint64 userId) {
    const Json body{{"user_id", userId}};
    _storeConversation(co_await _api.post(groupPath(conversationId, "/owner"), body));
}
