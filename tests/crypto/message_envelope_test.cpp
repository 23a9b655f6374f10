/*
 * Follows a chat message from sender to receiver. sealMessage encrypts the payload under the chat
 * key with the associated data, and the device then signs that data together with the sealed
 * bytes. The receiver rebuilds the associated data from what it knows of the message, verifies the
 * signature and then opens. The tests change each input in turn and expect both steps to refuse.
 */
#include "crypto/crypto_errors.h"
#include "crypto/key_pairs.h"
#include "crypto/message_envelope.h"
#include "crypto/secure_random.h"
#include "crypto/signed_inputs.h"
#include "thrown_message.h"

#include <gtest/gtest.h>

namespace {

// A message as the sender seals and signs it, and the receiver's order of
// checks: the signature over the associated data and sealed bytes first, then
// the decryption.
struct SealedMessage {
    // The associated data is not kept here: the receiver has to supply it, and a different value
    // makes verifying and opening fail.
    QByteArray sealed, signature;
};

SealedMessage sealAndSign(const QByteArray &key, const SigningKey &device, const QByteArray &aad,
                          const QByteArray &payload) {
    const auto sealed = sealMessage(key, aad, payload);
    // The signature covers the sealed bytes, not the payload, so it can be checked without the key
    // and before anything is decrypted.
    return {sealed, device.sign(messageSigInput(aad, sealed))};
}

bool verifies(const SealedMessage &message, const QByteArray &devicePublic, const QByteArray &aad) {
    return verifySignature(devicePublic, messageSigInput(aad, message.sealed), message.signature);
}

// The test framework builds a new fixture for each test, so key and device are fresh each time,
// while the associated data and payload stay fixed.
class MessageEnvelopeTest : public ::testing::Test {
protected:
    const QByteArray key = secureRandomBytes(32);
    const SigningKey device = SigningKey::generate();
    const QByteArray aad = messageAad(10, 3, 7, 21, "1700000000000000-99", "text", 1);
    const QByteArray payload = R"({"text":"Bonjour","attachments":[]})";
};

} // namespace

TEST_F(MessageEnvelopeTest, SealsSignsVerifiesAndOpens) {
    const auto message = sealAndSign(key, device, aad, payload);
    // The minimum is a 12-byte nonce and a 16-byte tag, so this 35-byte payload seals to 63 bytes.
    EXPECT_EQ(message.sealed.size(), payload.size() + sealedMessageMinimumSize);
    ASSERT_TRUE(verifies(message, device.publicKey(), aad));
    EXPECT_EQ(openMessage(key, aad, message.sealed), payload);

    // A fresh nonce each time.
    EXPECT_NE(sealMessage(key, aad, payload).left(12), sealMessage(key, aad, payload).left(12));

    const auto empty = sealMessage(key, aad, {});
    EXPECT_EQ(empty.size(), 28);
    EXPECT_EQ(openMessage(key, aad, empty), QByteArray());
}

TEST_F(MessageEnvelopeTest, AnyChangedFieldFailsBothSignatureAndDecryption) {
    const auto message = sealAndSign(key, device, aad, payload);
    // Each of the first seven entries changes one argument of the fixture's messageAad, including
    // emptying the client id. The last uses the migrated form, which has its own label.
    const QByteArray changed[] = {
        messageAad(11, 3, 7, 21, "1700000000000000-99", "text", 1),
        messageAad(10, 4, 7, 21, "1700000000000000-99", "text", 1),
        messageAad(10, 3, 8, 21, "1700000000000000-99", "text", 1),
        messageAad(10, 3, 7, 22, "1700000000000000-99", "text", 1),
        messageAad(10, 3, 7, 21, "", "text", 1),
        messageAad(10, 3, 7, 21, "1700000000000000-99", "voice", 1),
        messageAad(10, 3, 7, 21, "1700000000000000-99", "text", 2),
        migratedAad(10, 3, 0, 7, 8, 21, "text"),
    };
    for (const auto &other : changed) {
        EXPECT_FALSE(verifies(message, device.publicKey(), other));
        EXPECT_THROW(openMessage(key, other, message.sealed), CryptoAuthenticationException);
    }
    // With the right associated data, the wrong device key fails the signature and the wrong chat
    // key fails the opening, each by itself.
    EXPECT_FALSE(verifies(message, SigningKey::generate().publicKey(), aad));
    EXPECT_THROW(openMessage(secureRandomBytes(32), aad, message.sealed), CryptoAuthenticationException);
}

TEST_F(MessageEnvelopeTest, AnyFlippedBitFailsSignatureAndDecryption) {
    const auto message = sealAndSign(key, device, aad, payload);
    for (qsizetype byte = 0; byte < message.sealed.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // The copy keeps the signature made over the unchanged bytes. The loops reach nonce,
            // ciphertext and tag alike.
            auto flipped = message;
            flipped.sealed[byte] = char(flipped.sealed[byte] ^ (1 << bit));
            EXPECT_FALSE(verifies(flipped, device.publicKey(), aad)) << "byte " << byte;
            EXPECT_THROW(openMessage(key, aad, flipped.sealed), CryptoAuthenticationException) << "byte " << byte;
        }
    }
}

TEST_F(MessageEnvelopeTest, ShortInputIsAFormatError) {
    // No bytes, a nonce without a tag, and one byte below the minimum of 28. These are refused by
    // length, before any decryption.
    for (const qsizetype length : {0, 12, 27}) {
        EXPECT_EQ(thrownMessage<CryptoFormatException>([&] { openMessage(key, aad, QByteArray(length, '\x01')); }),
                  "message chiffré trop court")
            << length << " bytes";
    }
    // 28 bytes are long enough for an empty message, so the refusal now comes from the tag.
    EXPECT_THROW(openMessage(key, aad, QByteArray(28, '\x01')), CryptoAuthenticationException);
    // 16 bytes would be a valid AES-128 key, but sealing demands 32. A wrong key size is the
    // caller's mistake, hence invalid_argument and not a crypto exception.
    EXPECT_THROW(sealMessage(key.left(16), aad, payload), std::invalid_argument);
}
