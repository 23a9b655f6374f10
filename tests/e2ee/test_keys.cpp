/*
 * Publishes a generated key set on the loopback service and writes the same set as a device's
 * saved state; publish has to come first, since it fills in the device id that savedState writes.
 */
#include "test_keys.h"
#include "test_bytes.h"

#include "crypto/base64_text.h"
#include "crypto/signed_inputs.h"
#include "e2ee_routes.h"
#include "loopback_service.h"

TestKeys TestKeys::publish(LoopbackService &service, qint64 userId) {
    TestKeys keys;
    // A reference to the service's own record, so the assignments below are the publishing itself.
    auto &published = service.e2eeKeys().account(userId);
    published.identityPub = keys.identity.publicKey();
    const auto userPublic = keys.userKey.publicKey();
    // The signed input repeats the user id and generation 1, so a change to the generation must be
    // made in both places.
    published.userKey =
        E2EEDirectory::UserKey{1, userPublic, keys.identity.sign(userKeySigInput(userId, 1, userPublic))};
    const auto encPub = keys.deviceAgreement.publicKey();
    const auto signPub = keys.deviceSigning.publicKey();
    keys.deviceId = service.e2eeKeys().addDevice(userId, encPub, signPub,
                                                 keys.identity.sign(deviceSigInput(userId, encPub, signPub)));
    return keys;
}

Json TestKeys::savedState() const {
    return {
        {"v", 1},
        {"device",
         {{"enc", text64(deviceAgreement.privateKey())}, {"sign", text64(deviceSigning.seed())}, {"id", deviceId}}},
        {"secrets",
         {{"identity_seed", text64(identity.seed())},
          {"user_keys", {{{"generation", 1}, {"private", text64(userKey.privateKey())}}}}}},
    };
}
