#pragma once

#include "api/json_fwd.h"
#include "crypto/e2ee_records.h"

#include <QByteArray>
#include <QList>

#include <optional>

// What the service last published about the account's keys, as this device
// keeps it between refreshes.
struct E2EEPublished {
    QList<E2EEDevice> devices;
    QList<PasskeyWrap> passkeys;
    std::optional<QByteArray> identityPub;  // none while the account has no identity
    bool rotateUserKey = false;             // the service asks for a new user key
    std::optional<QByteArray> recoveryPub;
    std::optional<QByteArray> recoverySig;
    qint64 userKeyGeneration = 0;  // 0 when no user key is published

    // The first device marked as the one making the request, or nullptr.
    const E2EEDevice *currentDevice() const;
};

// The service's answer of GET /api/e2ee/me (also of the registration and of a
// new user key): the published keys and what waits for this device.
struct E2EEMe {
    E2EEPublished published;
    bool hasIdentity = false;
    std::optional<bool> recoveryTagged;  // none when the service does not say
    std::optional<QByteArray> userKeyPublic;
    std::optional<QByteArray> bundle;       // the secrets sealed to this device by an approving device
    std::optional<QByteArray> identityTag;  // the pairing proof that came with the bundle
    std::optional<qint64> verifiedVersion;

    static E2EEMe fromJson(const Json &json);
};
