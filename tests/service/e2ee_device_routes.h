#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// What the service keeps about each account's end-to-end devices beyond the
// published keys of E2EEDirectory: which device each session acts as, the key
// bundles that wait for devices, the recovery backup, passkey backups, the
// sealed verification marks and reset challenges. Sealed material only: the
// service opens nothing.
class E2EEAccountStore {
public:
    struct Device {
        QString name;
        QString platform;
        std::optional<QByteArray> pairTag;
        // The account's secrets sealed to the device, with the pairing proof
        // when an approving device sent one.
        std::optional<QByteArray> bundle;
        std::optional<QByteArray> identityTag;
        std::optional<QDateTime> revokedAt;
    };
    struct Recovery {
        QByteArray publicKey;
        QByteArray signature;
        std::optional<QByteArray> tag;
        QByteArray backup;
    };
    struct Passkey {
        qint64 id = 0;
        QByteArray credentialId;
        QByteArray wrapPub;
        QByteArray wrapSig;
        std::optional<QByteArray> backup;
    };
    struct Account {
        bool rotateUserKey = false;
        std::optional<Recovery> recovery;
        std::vector<Passkey> passkeys;
        qint64 verifiedVersion = 0;
        std::optional<QByteArray> verifiedBlob;
        // Reset challenge id -> the code that the service sent by e-mail.
        std::map<QString, QString> resetCodes;
    };

    // Created empty on first use.
    Account &account(qint64 userId) { return _accounts[userId]; }
    Device &device(qint64 deviceId) { return _devices[deviceId]; }

    // The device that a session (its bearer token) acts as, or none before it registered one.
    std::optional<qint64> sessionDevice(const QString &token) const;
    void bindSession(const QString &token, qint64 deviceId) { _sessions[token] = deviceId; }

    // The data as the data folder keeps it across restarts, and back.
    Json snapshot() const;
    void restore(const Json &data);

private:
    std::map<qint64, Account> _accounts;
    std::map<qint64, Device> _devices;
    std::map<QString, qint64> _sessions;
};
