#pragma once

#include "api/json.h"
#include "crypto/key_pairs.h"

class LoopbackService;

// The keys of an account that is ready on one device: an identity key, a user
// key of generation 1 and a device approved by the identity.
struct TestKeys {
    SigningKey identity = SigningKey::generate();
    AgreementKey userKey = AgreementKey::generate();
    AgreementKey deviceAgreement = AgreementKey::generate();
    SigningKey deviceSigning = SigningKey::generate();
    qint64 deviceId = 0;

    // Makes new keys, publishes their public halves on the service and
    // registers the device.
    static TestKeys publish(LoopbackService &service, qint64 userId);
    // The saved state of the encryption service on that device.
    Json savedState() const;
};
