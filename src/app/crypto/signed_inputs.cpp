/*
 * Builds the exact bytes that are signed, authenticated or bound to a sealed value. Each function
 * puts its own label before its fields, so a signature made for one purpose does not verify for
 * another. The side that creates a value and the side that checks it must build identical bytes:
 * changing a label, the order of the fields or the text of a number makes existing signatures and
 * sealed data fail.
 */
#include "crypto/signed_inputs.h"

#include "crypto/labelled_fields.h"

QByteArray messageAad(qint64 conversationId, qint64 epoch, qint64 senderId, qint64 deviceId, const QString &clientId,
                      const QString &kind, qint64 version) {
    return encodeFields("msg", {fInt(conversationId), fInt(epoch), fInt(senderId), fInt(deviceId), fStr(clientId),
                                fStr(kind), fInt(version)});
}

QByteArray migratedAad(qint64 conversationId, qint64 epoch, qint64 messageId, qint64 senderId, qint64 migratedBy,
                       qint64 deviceId, const QString &kind) {
    // Names both the original sender and the member who re-sealed the message, so neither can be
    // swapped without the check failing.
    return encodeFields("msg-migrated", {fInt(conversationId), fInt(epoch), fInt(messageId), fInt(senderId),
                                         fInt(migratedBy), fInt(deviceId), fStr(kind)});
}

// Takes the output of messageAad or migratedAad, so the signature also covers the conversation,
// epoch and sender named there.
QByteArray messageSigInput(const QByteArray &aad, const QByteArray &sealed) {
    return encodeFields("msg-sig", {aad, sealed});
}

QByteArray ckInfo(qint64 conversationId, qint64 epoch, qint64 userId, qint64 generation) {
    return encodeFields("ck", {fInt(conversationId), fInt(epoch), fInt(userId), fInt(generation)});
}

QByteArray wrapSigInput(qint64 conversationId, qint64 epoch, qint64 userId, qint64 generation,
                        const QByteArray &wrapped) {
    // The same four fields as ckInfo, plus the wrapped bytes; the separate label keeps the signed
    // input distinct from the HPKE info.
    return encodeFields("ck-wrap", {fInt(conversationId), fInt(epoch), fInt(userId), fInt(generation), wrapped});
}

QByteArray callSigInput(const QString &callId, const QString &type, const QString &sdp) {
    return encodeFields("call", {fStr(callId), fStr(type), fStr(sdp)});
}

QByteArray groupCallSigInput(const QString &callId, qint64 fromUserId, qint64 toUserId, const QString &type,
                             const QString &sdp) {
    // Naming the recipient ties the signal to one pair of users: signed for user 7, it does not
    // verify for user 8.
    return encodeFields("group-call", {fStr(callId), fInt(fromUserId), fInt(toUserId), fStr(type), fStr(sdp)});
}

QByteArray deviceSigInput(qint64 userId, const QByteArray &encPublic, const QByteArray &signPublic) {
    return encodeFields("device", {fInt(userId), encPublic, signPublic});
}

// The generation is signed with the key, so an older key cannot be presented under a newer number.
// addSignedPeerKeys checks this input.
QByteArray userKeySigInput(qint64 userId, qint64 generation, const QByteArray &userPublic) {
    return encodeFields("user-key", {fInt(userId), fInt(generation), userPublic});
}

QByteArray passkeySigInput(qint64 userId, const QByteArray &credentialId, const QByteArray &wrapPublic) {
    return encodeFields("passkey", {fInt(userId), credentialId, wrapPublic});
}

QByteArray recoverySigInput(qint64 userId, const QByteArray &recoveryPublic) {
    return encodeFields("recovery", {fInt(userId), recoveryPublic});
}

QByteArray bundleInfo(qint64 userId, const QByteArray &encPublic) {
    // Includes the device's encryption key, so secrets sealed for one device do not open under the
    // info of another.
    return encodeFields("bundle", {fInt(userId), encPublic});
}

QByteArray backupInfo(qint64 userId) { return encodeFields("backup", {fInt(userId)}); }

QByteArray passkeyBackupInfo(qint64 userId, const QByteArray &credentialId) {
    return encodeFields("passkey-backup", {fInt(userId), credentialId});
}

QByteArray totpRecoveryInfo(qint64 userId, const QString &challengeId) {
    return encodeFields("2fa-recovery", {fInt(userId), fStr(challengeId)});
}

QByteArray verifiedAad(qint64 userId, const QByteArray &identityPublic) {
    return encodeFields("verified", {fInt(userId), identityPublic});
}
