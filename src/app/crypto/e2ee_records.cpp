/*
 * Converts the service's device and passkey records, and the verification marks, between JSON and
 * plain values. Devices and passkeys are read only, while marks go both ways under the same three
 * field names.
 */
#include "crypto/e2ee_records.h"

#include "api/json_read.h"

E2EEDevice E2EEDevice::fromJson(JsonNode json) {
    const RecordFields fields(json, "E2EEDevice");
    // Designated initialisers must follow the declaration order in C++20, so a field moved in the
    // struct must move here too.
    E2EEDevice device{
        .id = fields.strictInt("id"),
        .encPub = fields.base64("enc_pub"),
        .signPub = fields.base64("sign_pub"),
        .name = fields.text("name", QString()),
        .platform = fields.text("platform", QString()),
        .signature = fields.optionalBase64("signature"),
        .pairTag = fields.optionalBase64("pair_tag"),
        .revoked = bool(fields.at("revoked_at")),
        .current = fields.flag("current"),
        .createdAt = fields.date("created_at"),
    };
    // Says that a signature was sent, not that it verifies; that check belongs to the code using
    // the device.
    device.isSigned = device.signature.has_value();
    return device;
}

PasskeyWrap PasskeyWrap::fromJson(JsonNode json) {
    const RecordFields fields(json, "PasskeyWrap");
    return PasskeyWrap{
        .id = fields.strictInt("id"),
        .credentialId = fields.base64("credential_id"),
        .wrapPub = fields.base64("wrap_pub"),
        .wrapSig = fields.base64("wrap_sig"),
    };
}

VerifiedMark VerifiedMark::fromJson(const Json &json) {
    const JsonFields fields(json, "VerifiedMark");
    return VerifiedMark{.k = fields.text("k"), .on = fields.flag("on"), .t = fields.lenientInt("t")};
}

Json VerifiedMark::toJson() const { return {{"k", jsonText(k)}, {"on", on}, {"t", t}}; }
