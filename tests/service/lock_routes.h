#pragma once

#include "api/json.h"

#include <QObject>
#include <QString>

#include <map>
#include <set>

class LoopbackService;

// Each account's locked conversations, the verifier of its secret code and
// the notification settings it sent.
class AccountLocks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    struct Locks {
        std::set<qint64> conversationIds;
        QString verifier;  // empty: no code set
    };
    std::map<qint64, Locks> locks;
    std::map<qint64, Json> notifySettings;

    // The record the service answers: {"conversation_ids", "verifier"}.
    Json recordOf(qint64 userId) const;

    // The data as the data folder keeps it across restarts, and back.
    Json snapshot() const;
    void restore(const Json &data);
};

// The service's lock book; made with the service.
AccountLocks &accountLocks(LoopbackService &service);
