/*
 * Checks AES-GCM against a published answer and against altered input, then the random helpers
 * that supply its keys and nonces. seal returns the ciphertext with the 16-byte tag appended; open
 * returns the plaintext, or nullopt when the label or a byte does not match.
 */
#include "crypto/aes_gcm.h"
#include "test_bytes.h"
#include "crypto/secure_random.h"

#include <gtest/gtest.h>

// NIST GCM test vector (gcmEncryptExtIV256, Count 0 with 128-bit plaintext).
TEST(AesGcmTest, MatchesAKnownAnswer) {
    const auto key = hex("31bdadd96698c204aa9ce1448ea94ae1fb4a9a0b3c9d773b51bb1822666b8f22");
    const auto nonce = hex("0d18e06c7c725ac9e362e1ce");
    const auto plaintext = hex("2db5168e932556f8089a0622981d017d");
    const auto sealed = AesGcm::seal(key, nonce, plaintext);
    EXPECT_EQ(sealed.toHex(), QByteArray("fa4362189661d163fcd6a56d8bf0405a" "d636ac1bbedd5cc3ee727dc2ab4a9489"));
    EXPECT_EQ(AesGcm::open(key, nonce, sealed), plaintext);
}

TEST(AesGcmTest, RejectsTamperingWrongAssociatedDataAndShortInput) {
    const auto key = secureRandomBytes(AesGcm::keySize);
    const auto nonce = secureRandomBytes(AesGcm::nonceSize);
    const auto sealed = AesGcm::seal(key, nonce, "hello", "label");
    EXPECT_EQ(AesGcm::open(key, nonce, sealed, "label"), QByteArray("hello"));
    EXPECT_EQ(AesGcm::open(key, nonce, sealed, "other"), std::nullopt);
    // Changes one bit in each byte in turn, which covers the five bytes of ciphertext as well as
    // the tag.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        auto flipped = sealed;
        flipped[i] = char(flipped[i] ^ 0x01);
        EXPECT_EQ(AesGcm::open(key, nonce, flipped, "label"), std::nullopt) << "byte " << i;
    }
    // Fifteen bytes cannot even hold the tag.
    EXPECT_EQ(AesGcm::open(key, nonce, sealed.left(15), "label"), std::nullopt);
    // A key of the wrong size throws, whereas data that fails the check yields nullopt.
    EXPECT_THROW(AesGcm::seal(key.left(16), nonce, "x"), std::invalid_argument);
}

TEST(SecureRandomTest, GivesBytesAndBoundedValues) {
    EXPECT_EQ(secureRandomBytes(32).size(), 32);
    EXPECT_NE(secureRandomBytes(32), secureRandomBytes(32));
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(secureRandomBelow(7), 7u);
}
