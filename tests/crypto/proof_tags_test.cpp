/*
 * Pins the keyed tags that prove knowledge of a pairing code, recovery secret or passkey secret,
 * and the hash over older message content. A pairing key is derived first, and the device and
 * identity tags are then computed under it. Expected values are constants, so a change in label,
 * field order or derivation fails here even when both sides of the program change alike.
 */
#include "crypto/crypto_errors.h"
#include "test_bytes.h"
#include "crypto/legacy_hash.h"
#include "crypto/proof_tags.h"
#include "crypto/same_tag.h"

#include <gtest/gtest.h>

namespace {

// 32 bytes is the size of the public keys. Each key below has its own fill byte, so two swapped
// arguments give another tag.
QByteArray filled(char byte) { return QByteArray(32, byte); }

// Expected values below come from an independent implementation of the
// labelled encoding over Python's hashlib and hmac.
const QByteArray code = hex("0102030405060708090a");
const QByteArray encPublic = filled('\x11');
const QByteArray signPublic = filled('\x22');
const QByteArray identityPublic = filled('\x33');

} // namespace

TEST(ProofTagsTest, PairingKeyAndTagsMatchKnownAnswers) {
    // The key depends on the code and also on the user id and both public keys of the device that
    // shows it.
    const auto key = pairKey(code, 42, encPublic, signPublic);
    EXPECT_EQ(key.toHex(), "aedbba44b7ff7e1ce057ff4a59fe56ea0bc6e916e91aa2abe416f49376c65fe0");
    EXPECT_EQ(pairDeviceTag(key, 42, encPublic, signPublic).toHex(),
              "d6bc9ec18240a830b441c6c1d3b785c8cc8ec881f582c85ffcb08b3b9c322f75");
    EXPECT_EQ(pairIdentityTag(key, 42, encPublic, identityPublic).toHex(),
              "9b5684f4188f7ea7f9d2901de39f6e0771ca663e751f7abad520a5bb51aeb66b");

    // The same code shown by another device yields another key, so its tags
    // never match this device's.
    const auto otherKey = pairKey(code, 42, filled('\x12'), signPublic);
    EXPECT_NE(otherKey, key);
    // Both tags cover the same id and public keys, so the difference comes from the pairing key
    // alone.
    EXPECT_FALSE(sameTag(pairDeviceTag(key, 42, encPublic, signPublic),
                         pairDeviceTag(otherKey, 42, encPublic, signPublic)));
}

TEST(ProofTagsTest, SecretTagsAndFixedDerivationsMatchKnownAnswers) {
    QByteArray secret;
    for (int i = 0; i < 20; ++i)
        secret.append(char(i));
    EXPECT_EQ(recoveryTag(secret, 42, identityPublic).toHex(),
              "0da68549b527fb13eb394445b81a7edc586b2ed5adb2c79689f300ec949119ff");
    // The secret, id and identity match the recovery tag's. The credential id is an added input,
    // and the result is unrelated.
    EXPECT_EQ(passkeyTag(secret, 42, "cred-1", identityPublic).toHex(),
              "168690f0c618dc2675c255addcb994d5dd01586270459ee431f7e65548b68fae");
    // This takes no input and is the same for all users. A passkey's PRF output depends on its
    // salt, so another constant would produce different secrets from existing passkeys.
    EXPECT_EQ(passkeyPrfSalt().toHex(), "8d8ed04ab6768435a49b3c7866c726238ae76000d8e8fa41c9940e62648b5f3d");
    EXPECT_EQ(verifiedKey(filled('\x44')).toHex(), "16d6c9b36181552d13937d4a0707b2e843b02e331fd97b52c37b58f62338487b");
}

TEST(LegacyHashTest, HashesTextAndAttachmentsInOrder) {
    // The first attachment has a key and no thumbnail, the second a thumbnail and no file key, so
    // both optional parts are hashed present and absent. The accented letter makes the text
    // encoding count.
    const auto payload = Json::parse(R"({
        "text": "héllo",
        "attachments": [
            {"id": 7, "key": "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVU=", "name": "a.txt"},
            {"id": 8, "thumbnail_id": 9, "thumbnail_key": "ZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmZmY="}
        ]})");
    EXPECT_EQ(legacyHash(payload).toHex(), "20f7040c7e08e2484664d491005954ef45134bdc516557b158cfe1db2c1ad980");
    // Without text and attachments: one empty field.
    EXPECT_EQ(legacyHash(Json::object()).toHex(), "8ada614d08398e9558f20a7aac672f888e7b394282510c34dbc5947d6bdba584");
    // A null text and an empty list hash like missing members, so it does not matter which of
    // these forms a payload uses.
    EXPECT_EQ(legacyHash(Json::parse(R"({"text": null, "attachments": []})")), legacyHash(Json::object()));
}

TEST(LegacyHashTest, RejectsMistypedContent) {
    // The id is required and must be an integer; a fractional thumbnail id is refused as well, not
    // rounded. Wrong types throw, so no hash is made from content that was half understood.
    for (const char *payload : {R"({"text": 5})", R"({"attachments": {}})", R"({"attachments": [3]})",
                                R"({"attachments": [{"id": "7"}]})", R"({"attachments": [{}]})",
                                R"({"attachments": [{"id": 7, "thumbnail_id": 1.5}]})",
                                R"({"attachments": [{"id": 7, "key": 12}]})"})
        EXPECT_THROW(legacyHash(Json::parse(payload)), std::invalid_argument) << payload;
    // Here the type is right and the string's content is not, which is reported as a format error.
    EXPECT_THROW(legacyHash(Json::parse(R"({"attachments": [{"id": 7, "key": "not base64!"}]})")),
                 CryptoFormatException);
}
