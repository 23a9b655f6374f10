#pragma once

#include "api/json_fwd.h"

#include <QCoroTask>
#include <QString>

class E2EEService;

// What the call controller signs and checks call signals with: this device's
// keys and the peers' accepted device keys, held by the encryption service.
// The signature travels in the signal's payload under "sig".
class E2EECallSigner {
public:
    explicit E2EECallSigner(E2EEService &service) : _service(service) {}

    // The payload to send: signed when this device is ready, else unchanged.
    QCoro::Task<Json> sign(QString callId, QString type, Json payload);
    QCoro::Task<Json> signGroup(QString callId, qint64 toUserId, QString type, Json payload);
    // Whether a received payload may be trusted. An unsigned one passes only
    // from a user without keys whose keys this device never saw.
    QCoro::Task<bool> verify(qint64 fromUserId, QString callId, QString type, Json payload);
    QCoro::Task<bool> verifyGroup(qint64 fromUserId, QString callId, QString type, Json payload);

private:
    E2EEService &_service;
};
