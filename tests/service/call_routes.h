#pragma once

#include "loopback_service.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <utility>

// The one-to-one calls that the loopback service runs: who called whom, in
// which conversation, and where each call stands. A call rings until the
// callee answers or declines, either party ends it, or the ring time passes.
class CallStore final : public QObject {
    Q_OBJECT
public:
    struct Record {
        QString id;
        qint64 conversationId = 0;
        qint64 callerId = 0;
        qint64 calleeId = 0;
        bool video = false;
        QString state;  // "ringing", "active" or "ended"
        QString outcome;  // once ended
        // The end request said that video was used.
        bool endedWithVideo = false;
        // When the callee answered.
        std::optional<QDateTime> acceptedAt;

        bool live() const { return state != QLatin1String("ended"); }
        bool hasParty(qint64 userId) const { return userId == callerId || userId == calleeId; }
        qint64 otherParty(qint64 userId) const { return userId == callerId ? calleeId : callerId; }
        // The call as "call_incoming" and GET /api/calls/current tell it.
        Json toJson() const;
    };

    explicit CallStore(LoopbackService &service) : _service(service) {}

    // How long a call rings before it ends as missed (50 s at first).
    std::chrono::milliseconds ringTime{50'000};
    // The ICE servers that placing and accepting a call answer.
    Json iceServers = Json::array();

    // The blocker no longer reaches the blocked user, nor the other way round.
    void block(qint64 blockerId, qint64 blockedId) { _blocks.emplace(blockerId, blockedId); }
    bool blockedBetween(qint64 a, qint64 b) const { return _blocks.contains({a, b}) || _blocks.contains({b, a}); }

    // A new ringing call; the caller must be free to place it.
    Record &place(qint64 conversationId, qint64 callerId, qint64 calleeId, bool video);
    // The call of the request's "id" when the caller is one of its parties;
    // refuses 404 "not_found".
    Record &forParty(const ServiceRequest &request);
    // The user's live call, if any.
    Record *liveCallOf(qint64 userId);
    const Record *find(const QString &id) const;
    // Ends the call and tells both parties, or only the other one of the user
    // who ended it.
    void end(Record &call, const QString &outcome, std::optional<qint64> byUserId = std::nullopt);

private:
    LoopbackService &_service;
    std::map<QString, Record> _calls;
    std::set<std::pair<qint64, qint64>> _blocks;
    qint64 _nextId = 1;
};

// The call record that ends every call: a system message of the call's
// conversation, sent by the caller, {"event": "call", "outcome",
// "duration_seconds", "video", "participants"}, told to the active members.
void writeCallRecord(LoopbackService &service, qint64 conversationId, qint64 callerId, const QString &outcome,
                     qint64 durationSeconds, bool video, const QList<qint64> &participants);
