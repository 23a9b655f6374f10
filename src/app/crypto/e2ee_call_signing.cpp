// Signatures of call signals with this device's key, and their checks.

#include "crypto/e2ee_service.h"

#include "api/json_read.h"
#include "crypto/base64_text.h"
#include "crypto/signed_inputs.h"

namespace {

// The signal's SDP, or the empty text when it carries none.
QString sdpOf(const Json &payload) { return textValue(member(payload, "sdp")).value_or(QString()); }

} // namespace

// The signed input holds the call id, the type and the SDP, so the receiver must rebuild it from
// exactly the same SDP text.
QCoro::Task<Json> E2EEService::_signCall(QString callId, QString type, Json payload) {
    if (!_ready())
        co_return payload;
    // _ready() has to imply a signing key and a device id, as both are dereferenced without a
    // further check.
    const auto signature = _keys.deviceSigning->sign(callSigInput(callId, type, sdpOf(payload)));
    payload["sig"] = {{"device_id", *_keys.deviceId}, {"signature", toBase64(signature).toStdString()}};
    co_return payload;
}

// Sender and recipient are both part of the input, so a group signal needs a separate signature
// for each recipient.
QCoro::Task<Json> E2EEService::_signGroupCall(QString callId, qint64 toUserId, QString type, Json payload) {
    if (!_ready() || !myId)
        co_return payload;
    const auto input = groupCallSigInput(callId, *myId, toUserId, type, sdpOf(payload));
    payload["sig"] = {{"device_id", *_keys.deviceId},
                      {"signature", toBase64(_keys.deviceSigning->sign(input)).toStdString()}};
    co_return payload;
}

QCoro::Task<bool> E2EEService::_verifyCall(qint64 fromUserId, QString callId, QString type, Json payload) {
    const auto input = callSigInput(callId, type, sdpOf(payload));
    co_return co_await _verifySigned(fromUserId, input, std::move(payload));
}

// Rebuilds the sender's input with this user as the recipient: what user 7 signed for user 9 as
// (7, 9) is checked on 9's device with fromUserId 7 and myId 9.
QCoro::Task<bool> E2EEService::_verifyGroupCall(qint64 fromUserId, QString callId, QString type, Json payload) {
    if (!myId)
        co_return false;
    const auto input = groupCallSigInput(callId, fromUserId, *myId, type, sdpOf(payload));
    co_return co_await _verifySigned(fromUserId, input, std::move(payload));
}

// A "sig" object with missing or mistyped members fails at once, while a "sig" that is no object
// is treated like an absent one and goes to the unsigned rule below.
QCoro::Task<bool> E2EEService::_verifySigned(qint64 fromUserId, QByteArray input, Json payload) {
    if (const Json *sig = member(payload, "sig"); sig && sig->is_object()) {
        const Json *deviceId = member(*sig, "device_id");
        const Json *signature = member(*sig, "signature");
        if (!deviceId || !deviceId->is_number_integer() || !signature || !signature->is_string())
            co_return false;
        const auto signatureBytes = fromBase64(QByteArray::fromStdString(signature->get<std::string>()));
        const auto deviceKey = co_await _deviceSignPub(fromUserId, deviceId->get<qint64>());
        // Undecodable base64 and an unknown device key both end as false, not as an exception.
        co_return signatureBytes && deviceKey && verifySignature(*deviceKey, input, *signatureBytes);
    }
    // Unsigned: only from a user who has no keys and never had keys that this device saw.
    const QList<qint64> ids{fromUserId};
    const auto found = co_await peers(ids, true);
    co_return !found.contains(fromUserId) && !_keys.pinned.contains(fromUserId);
}
