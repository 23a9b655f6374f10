#pragma once

#include <QByteArray>
#include <QString>

// The labelled inputs that the end-to-end layer signs, authenticates or passes
// as HPKE info, field by field. Ids, epochs, generations and versions are
// decimal text; keys and sealed bytes are raw.

// Associated data of a sealed message ("msg"); an absent client id is empty.
QByteArray messageAad(qint64 conversationId, qint64 epoch, qint64 senderId, qint64 deviceId, const QString &clientId,
                      const QString &kind, qint64 version);
// Associated data of a message that another member's device re-sealed; the
// sender id is 0 when absent.
QByteArray migratedAad(qint64 conversationId, qint64 epoch, qint64 messageId, qint64 senderId, qint64 migratedBy,
                       qint64 deviceId, const QString &kind);
// What the sending device signs: the associated data and the sealed bytes.
QByteArray messageSigInput(const QByteArray &aad, const QByteArray &sealed);

// HPKE info of an epoch's conversation key wrapped for one member's user key.
QByteArray ckInfo(qint64 conversationId, qint64 epoch, qint64 userId, qint64 generation);
// What the creating device signs for such a wrap.
QByteArray wrapSigInput(qint64 conversationId, qint64 epoch, qint64 userId, qint64 generation,
                        const QByteArray &wrapped);

// Call signalling; an absent SDP is empty.
QByteArray callSigInput(const QString &callId, const QString &type, const QString &sdp);
QByteArray groupCallSigInput(const QString &callId, qint64 fromUserId, qint64 toUserId, const QString &type,
                             const QString &sdp);

// Endorsements signed with the account's identity key.
QByteArray deviceSigInput(qint64 userId, const QByteArray &encPublic, const QByteArray &signPublic);
QByteArray userKeySigInput(qint64 userId, qint64 generation, const QByteArray &userPublic);
QByteArray passkeySigInput(qint64 userId, const QByteArray &credentialId, const QByteArray &wrapPublic);
QByteArray recoverySigInput(qint64 userId, const QByteArray &recoveryPublic);

// HPKE info of the account's secrets sealed for a device, the recovery key or
// a passkey, and of the service's two-factor recovery challenge.
QByteArray bundleInfo(qint64 userId, const QByteArray &encPublic);
QByteArray backupInfo(qint64 userId);
QByteArray passkeyBackupInfo(qint64 userId, const QByteArray &credentialId);
QByteArray totpRecoveryInfo(qint64 userId, const QString &challengeId);

// Associated data of the sealed verification-marks blob.
QByteArray verifiedAad(qint64 userId, const QByteArray &identityPublic);
