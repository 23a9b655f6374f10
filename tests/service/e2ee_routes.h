#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// The end-to-end keys that the service publishes for each account: the
// identity key, the current user key and the devices with their approval
// signatures. Only public keys and signatures: the service can open nothing.
class E2EEDirectory {
public:
    struct Device {
        qint64 id = 0;
        QByteArray encPub;
        QByteArray signPub;
        std::optional<QByteArray> signature;  // by the identity key; none until approved
        bool revoked = false;
        QDateTime createdAt;
    };
    struct UserKey {
        qint64 generation = 0;
        QByteArray publicKey;
        QByteArray signature;
    };
    struct Account {
        std::optional<QByteArray> identityPub;
        std::optional<UserKey> userKey;
        std::vector<Device> devices;
    };

    // The user's published keys; created empty on first use.
    Account &account(qint64 userId) { return _accounts[userId]; }
    // Registers a device of the user and answers its id.
    qint64 addDevice(qint64 userId, QByteArray encPub, QByteArray signPub, std::optional<QByteArray> signature);
    // Whether the device is the user's, not revoked, and approved by its current identity.
    bool ownsDevice(qint64 userId, qint64 deviceId) const;
    // The user's entry of GET /api/e2ee/users, or none while no identity is published.
    std::optional<Json> published(qint64 userId) const;

    // The data as the data folder keeps it across restarts, and back.
    Json snapshot() const;
    void restore(const Json &data);

private:
    std::map<qint64, Account> _accounts;
    qint64 _nextDeviceId = 1;
};
