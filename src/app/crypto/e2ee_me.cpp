/*
 * Reads the service's account answer into a value whose published part can be kept between
 * refreshes, while the rest serves the handling of that one answer. The identity and user key
 * sections are optional, and their fields keep the defaults of the struct when a section is
 * absent.
 */
#include "crypto/e2ee_me.h"

#include "api/json_read.h"

#include <algorithm>

const E2EEDevice *E2EEPublished::currentDevice() const {
    // The pointer refers to an element of devices, so it must not outlive a change to that list.
    const auto found = std::ranges::find_if(devices, &E2EEDevice::current);
    return found == devices.end() ? nullptr : &*found;
}

E2EEMe E2EEMe::fromJson(const Json &json) {
    const JsonFields fields(json, "E2EEMe");
    E2EEMe me;
    me.published.devices = fields.records<E2EEDevice>("devices");
    me.published.passkeys = fields.records<PasskeyWrap>("passkeys");
    if (const Json *identity = fields.optionalObject("identity")) {
        const JsonFields identityFields(*identity, "E2EEMe.identity");
        // Presence of the section alone sets this; inside it the identity key is required, while
        // the recovery fields may each be absent.
        me.hasIdentity = true;
        me.published.identityPub = identityFields.base64("identity_pub");
        me.published.rotateUserKey = identityFields.flag("rotate_user_key");
        me.published.recoveryPub = identityFields.optionalBase64("recovery_pub");
        me.published.recoverySig = identityFields.optionalBase64("recovery_sig");
        me.recoveryTagged = identityFields.optionalFlag("recovery_tagged");
    }
    if (const Json *userKey = fields.optionalObject("user_key")) {
        const JsonFields keyFields(*userKey, "E2EEMe.user_key");
        me.published.userKeyGeneration = keyFields.strictInt("generation", 0);
        me.userKeyPublic = keyFields.optionalBase64("public_key");
    }
    me.bundle = fields.optionalBase64("bundle");
    me.identityTag = fields.optionalBase64("identity_tag");
    me.verifiedVersion = fields.optionalStrictInt("verified_version");
    return me;
}
