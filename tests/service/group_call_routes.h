#pragma once

#include "loopback_service.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <set>

// The group calls that the loopback service runs: one at most per group
// conversation, with the members in it and the members it rings. Only active
// members of the conversation take part; signals travel from one participant
// to the one participant they are addressed to.
class GroupCallStore final : public QObject {
    Q_OBJECT
public:
    struct Record {
        QString id;
        qint64 conversationId = 0;
        qint64 starterId = 0;
        QList<qint64> participants;
        std::set<qint64> ringing;
        bool video = false;
        qint64 max = 8;
        bool ended = false;
        QDateTime startedAt;
        // Everyone who took part at some time, in the order of joining.
        QList<qint64> joined;

        // The summary that events and answers carry.
        Json toJson() const;
    };

    explicit GroupCallStore(LoopbackService &service) : _service(service) {}

    // How long the rung members ring before they are told "missed".
    std::chrono::milliseconds ringTime{50'000};

    // The running call of the conversation, if any.
    const Record *runningIn(qint64 conversationId) const;
    const Record *find(const QString &id) const;
    // The running call that the user is in or that rings the user, if any.
    const Record *currentOf(qint64 userId) const;

    // Starts a call in the group conversation; refuses 409 "group_call_exists"
    // when one runs there. Rings `ring` (every other member when empty).
    Record &start(qint64 conversationId, qint64 starterId, const QList<qint64> &ring, bool video);
    // The running call of the request's "id" when the caller is an active
    // member of its conversation; refuses 404 "not_found" or 403 "not_member".
    Record &forMember(const ServiceRequest &request);
    void join(Record &call, qint64 userId);
    void leave(Record &call, qint64 userId);
    void decline(Record &call, qint64 userId);
    void ring(Record &call, qint64 byUserId, const QList<qint64> &userIds);
    // Hands a "call_signal" frame of a participant on to the participant in
    // its "to"; answers whether the frame named a group call.
    bool relay(qint64 senderId, const Json &frame);

private:
    void tellMembers(const Record &call);
    void endRinging(Record &call, qint64 userId, const char *reason);

    LoopbackService &_service;
    std::map<QString, Record> _calls;
    qint64 _nextId = 1;
};

// POST /api/calls for a group conversation: starts its group call.
ServiceResponse startGroupCall(LoopbackService &service, const ServiceRequest &request, qint64 conversationId);
