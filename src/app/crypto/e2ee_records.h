#pragma once

#include "api/json_fwd.h"
#include "api/json_node.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The account's encryption status on this device; screens choose their texts
// by this order.
enum class E2EEStatus { unknown, notActivated, waitingApproval, ready };

// One device of the account as the service lists it.
struct E2EEDevice {
    qint64 id = 0;
    QByteArray encPub;   // X25519 public key
    QByteArray signPub;  // Ed25519 public key
    QString name;
    QString platform;
    std::optional<QByteArray> signature;  // the identity key's signature over the device's keys
    std::optional<QByteArray> pairTag;
    bool isSigned = false;  // "signature" is present
    bool revoked = false;  // "revoked_at" is present
    bool current = false;  // the device making the request
    QDateTime createdAt;

    static E2EEDevice fromJson(JsonNode json);
    bool operator==(const E2EEDevice &) const = default;
};

// A passkey's wrap key, as the service lists it.
struct PasskeyWrap {
    qint64 id = 0;
    QByteArray credentialId;
    QByteArray wrapPub;
    QByteArray wrapSig;

    static PasskeyWrap fromJson(JsonNode json);
    bool operator==(const PasskeyWrap &) const = default;
};

// A verification of a peer's identity key: `k` the Base64 key that was
// verified, `on` whether it still stands, `t` a time in milliseconds used as a
// logical clock between devices.
struct VerifiedMark {
    QString k;
    bool on = false;
    qint64 t = 0;

    static VerifiedMark fromJson(const Json &json);
    Json toJson() const;
    bool operator==(const VerifiedMark &) const = default;
};
