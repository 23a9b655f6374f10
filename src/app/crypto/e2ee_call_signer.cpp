/*
 * Hands call signals to the encryption service, which signs and checks them with the keys it
 * holds. The service's tasks are returned without being awaited here, and the service, kept by
 * reference, has to outlive this object and the tasks it returns.
 */
#include "crypto/e2ee_call_signer.h"

#include "crypto/e2ee_service.h"
#include "api/json.h"

QCoro::Task<Json> E2EECallSigner::sign(QString callId, QString type, Json payload) {
    return _service._signCall(std::move(callId), std::move(type), std::move(payload));
}

QCoro::Task<Json> E2EECallSigner::signGroup(QString callId, qint64 toUserId, QString type, Json payload) {
    return _service._signGroupCall(std::move(callId), toUserId, std::move(type), std::move(payload));
}

QCoro::Task<bool> E2EECallSigner::verify(qint64 fromUserId, QString callId, QString type, Json payload) {
    return _service._verifyCall(fromUserId, std::move(callId), std::move(type), std::move(payload));
}

QCoro::Task<bool> E2EECallSigner::verifyGroup(qint64 fromUserId, QString callId, QString type, Json payload) {
    return _service._verifyGroupCall(fromUserId, std::move(callId), std::move(type), std::move(payload));
}
