#pragma once

#include "loopback_service.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <stdexcept>
#include <vector>

// A request that the service refuses: the status and error code to answer.
class ServiceRefusal : public std::runtime_error {
public:
    ServiceRefusal(int status, const char *code) : std::runtime_error(code), status(status), code(code) {}
    int status;
    const char *code;
};

// A handler that may refuse by throwing ServiceRefusal; a body that is not
// JSON is refused as "bad_request".
LoopbackService::Handler refusing(std::function<ServiceResponse(const ServiceRequest &)> handler);

// The request's body as a JSON object, else refused 400 "bad_request".
Json objectBody(const ServiceRequest &request);
// A text field of a body ("" when absent or null), else refused 400 "bad_request".
QString textField(const Json &body, const char *key);
// The id in the path parameter, else refused 404 "not_found".
qint64 pathId(const ServiceRequest &request, const QString &name);

// The conversations that the loopback service keeps: members, key epochs with
// the wraps of each, and messages whose sealed content it stores and relays
// without ever opening it.
class ConversationStore {
public:
    struct Member {
        qint64 userId = 0;
        QString role;
        QDateTime joinedAt;
        std::optional<QDateTime> leftAt;
        // The newest message the member read, and had delivered (0: none), and when.
        qint64 lastReadId = 0;
        qint64 lastDeliveredId = 0;
        std::optional<QDateTime> readAt;
        std::optional<QDateTime> deliveredAt;
    };
    struct Record {
        qint64 id = 0;
        QString kind;
        QString title;
        QString description;
        bool e2ee = false;
        qint64 keyEpoch = 0;
        qint64 avatarVersion = 0;
        qint64 ephemeralSeconds = 0;
        QDateTime createdAt;
        std::vector<Member> members;
        // Epoch -> the wraps of that epoch as stored: the posted wrap with
        // "conversation_id", "epoch", "creator_user_id" and "creator_device_id".
        std::map<qint64, std::vector<Json>> wraps;
        std::vector<Json> messages;  // in the order of their ids
        // The id of each message posted with a client id, by sender and client id.
        std::map<std::pair<qint64, std::string>, qint64> sentIds;

        const Member *member(qint64 userId) const;
        Member *member(qint64 userId);
        bool isActiveMember(qint64 userId) const;
    };

    explicit ConversationStore(LoopbackService &service) : _service(service) {}

    // Makes a conversation of those users (test helper until the service's
    // conversation endpoints exist); the first user is its owner.
    qint64 create(const QString &kind, const QList<qint64> &userIds, const QString &title = {});
    Record &at(qint64 id);
    // The conversation, or none when there is no such one.
    const Record *find(qint64 id) const;
    // The conversations of which the user is or was a member.
    std::set<qint64> idsOf(qint64 userId) const;
    // The users who share a conversation with the user, the user excluded.
    std::set<qint64> peersOf(qint64 userId) const;
    void leave(qint64 conversationId, qint64 userId);

    // The conversation as the service sends it.
    Json toJson(const Record &record) const;
    // The conversation of the request's "id" when the caller is a member of it
    // (an active one when asked); refuses 404 "not_found" or 403 "not_member".
    Record &forCaller(const ServiceRequest &request, bool active);
    // Stores a message and answers its record.
    Json addMessage(Record &record, qint64 senderId, const Json &body);
    // The message that the sender already posted with the body's client id, or null.
    const Json *sentBefore(const Record &record, qint64 senderId, const Json &body) const;

    // The data as the data folder keeps it across restarts, and back.
    Json snapshot() const;
    void restore(const Json &data);

private:
    LoopbackService &_service;
    std::map<qint64, Record> _records;
    qint64 _nextId = 1;
    qint64 _nextMessageId = 1;
};
