/*
 * Ties the basic operations to published answers: hashing, HMAC, PBKDF2, HKDF, X25519 agreement
 * and Ed25519 signatures. The higher-level formats build on such operations, so a fault here would
 * show there as an unexplained mismatch. The other tests settle how bad input is reported: key
 * construction and agreement throw, while verifySignature and sameTag answer false.
 */
#include "crypto/digest.h"
#include "test_bytes.h"
#include "crypto/hkdf.h"
#include "crypto/key_pairs.h"
#include "crypto/same_tag.h"

#include <gtest/gtest.h>

namespace {


// Both ends are included, so counting(0x00, 0x0c) gives 13 bytes. The counter is an int because
// one of byte width could never pass 0xff and the loop would not end.
QByteArray counting(int from, int to) {
    QByteArray bytes;
    for (int value = from; value <= to; ++value)
        bytes.append(char(value));
    return bytes;
}

} // namespace

TEST(DigestTest, MatchesPublishedVectors) {
    // FIPS 180-2, "abc".
    EXPECT_EQ(sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231 test cases 1, 2 and 6 (a key longer than the block).
    EXPECT_EQ(hmacSha256(QByteArray(20, '\x0b'), "Hi There").toHex(),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    // A key shorter than the 64-byte block is padded with zeros.
    EXPECT_EQ(hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than the block is hashed first and its digest used as the key, a path the
    // shorter keys do not reach.
    EXPECT_EQ(hmacSha256(QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First").toHex(),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // RFC 7914 section 11, PBKDF2-HMAC-SHA-256 with one iteration.
    EXPECT_EQ(pbkdf2HmacSha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
}

// Inputs are bytes, while prk and okm are expected results in lower-case hex, the form toHex
// produces.
struct HkdfCase {
    const char *name;
    QByteArray ikm, salt, info;
    qsizetype length;
    const char *prk, *okm;
};

TEST(HkdfTest, MatchesRfc5869) {
    // 42 bytes need two 32-byte blocks and 82 need three, with the last one cut short. An empty
    // salt stands for 32 zero bytes.
    const HkdfCase cases[] = {
        {"basic", QByteArray(22, '\x0b'), counting(0x00, 0x0c), counting(0xf0, 0xf9), 42,
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"long inputs", counting(0x00, 0x4f), counting(0x60, 0xaf), counting(0xb0, 0xff), 82,
         "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c"
         "2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"empty salt and info", QByteArray(22, '\x0b'), {}, {}, 42,
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto &test : cases) {
        // The salt comes first and the key material second. Both are byte arrays, so the compiler
        // would not notice a swap.
        const auto prk = hkdfExtract(test.salt, test.ikm);
        EXPECT_EQ(prk.toHex(), test.prk) << test.name;
        EXPECT_EQ(hkdfExpand(prk, test.info, test.length).toHex(), test.okm) << test.name;
    }
    // The block number is a single byte, which limits the output to 255 * 32 = 8160 bytes; one
    // more must throw and not wrap around.
    EXPECT_THROW(hkdfExpand(QByteArray(32, '\x01'), {}, 255 * 32 + 1), std::invalid_argument);
}

TEST(AgreementKeyTest, MatchesRfc7748) {
    const auto alice = AgreementKey::fromPrivate(hex("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb"));
    const auto bob = AgreementKey::fromPrivate(hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    EXPECT_EQ(alice.publicKey().toHex(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(bob.publicKey().toHex(), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const char *shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    // Each side combines its own private key with the other's public key, and both must reach the
    // same secret.
    EXPECT_EQ(alice.dh(bob.publicKey()).toHex(), shared);
    EXPECT_EQ(bob.dh(alice.publicKey()).toHex(), shared);
    // The private bytes are kept as given, unclamped.
    EXPECT_EQ(alice.privateKey().toHex(), "7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
}

TEST(AgreementKeyTest, RejectsWrongSizesAndLowOrderPeers) {
    // Wrong sizes on either side are invalid_argument. A peer key of the right size that gives no
    // usable secret is a runtime_error, so callers can tell the two apart.
    EXPECT_THROW(AgreementKey::fromPrivate(QByteArray(31, '\x01')), std::invalid_argument);
    const auto key = AgreementKey::generate();
    EXPECT_NE(key.publicKey(), AgreementKey::generate().publicKey());
    EXPECT_THROW(key.dh(QByteArray(33, '\x09')), std::invalid_argument);
    // The point of order one gives an all-zero secret, which is refused.
    EXPECT_THROW(key.dh(QByteArray(32, '\0')), std::runtime_error);
}

// The strings are hex. The message may be empty, as in the first case, which still has a full
// signature.
struct Rfc8032Case {
    const char *seed, *publicKey, *message, *signature;
};

TEST(SigningKeyTest, MatchesRfc8032) {
    const Rfc8032Case cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
         "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
         "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    };
    for (const auto &test : cases) {
        const auto key = SigningKey::fromSeed(hex(test.seed));
        EXPECT_EQ(key.seed().toHex(), test.seed);
        EXPECT_EQ(key.publicKey().toHex(), test.publicKey);
        // Ed25519 takes its nonce from the key and message and uses no randomness, so the
        // signature can be compared byte for byte.
        EXPECT_EQ(key.sign(hex(test.message)).toHex(), test.signature);
        EXPECT_TRUE(verifySignature(key.publicKey(), hex(test.message), hex(test.signature)));
    }
}

TEST(SigningKeyTest, VerificationAnswersFalseInsteadOfThrowing) {
    const auto key = SigningKey::generate();
    const QByteArray message = "message";
    const auto signature = key.sign(message);
    // Without this positive case the refusals below would prove nothing, since a function that
    // returns false for any input would pass them.
    ASSERT_TRUE(verifySignature(key.publicKey(), message, signature));

    EXPECT_FALSE(verifySignature(key.publicKey(), "massage", signature));
    EXPECT_FALSE(verifySignature(SigningKey::generate().publicKey(), message, signature));
    // Keys and signatures of the wrong length, short or long, are plain failures too, so a caller
    // can pass on received bytes without a length check or a try block.
    EXPECT_FALSE(verifySignature(key.publicKey().left(31), message, signature));
    EXPECT_FALSE(verifySignature(key.publicKey(), message, signature + '\0'));
    EXPECT_FALSE(verifySignature(key.publicKey(), message, signature.left(63)));
    EXPECT_FALSE(verifySignature(QByteArray(32, '\xff'), message, signature)); // not a curve point
    EXPECT_FALSE(verifySignature(key.publicKey(), message, QByteArray(64, '\xff')));
    // A signature is two 32-byte halves, a curve point and a scalar, and the loop changes one bit
    // in each byte of both.
    for (qsizetype i = 0; i < signature.size(); ++i) {
        auto flipped = signature;
        flipped[i] = char(flipped[i] ^ 0x01);
        EXPECT_FALSE(verifySignature(key.publicKey(), message, flipped)) << "byte " << i;
    }
    // Building a key from a seed of the wrong size does throw: a seed is the program's own data,
    // not a claim to be judged.
    EXPECT_THROW(SigningKey::fromSeed(QByteArray(33, '\x01')), std::invalid_argument);
}

TEST(SameTagTest, ComparesWholeTagsOnly) {
    const QByteArray tag = hex("00112233445566778899aabbccddeeff");
    EXPECT_TRUE(sameTag(tag, QByteArray(tag)));
    // The first tag is optional, and a missing one equals nothing.
    EXPECT_FALSE(sameTag(std::nullopt, tag));
    // A shared 15-byte prefix is not enough, whichever side is shorter.
    EXPECT_FALSE(sameTag(tag.left(15), tag));
    EXPECT_FALSE(sameTag(tag, tag.left(15)));
    auto last = tag;
    // The difference sits in the last byte's top bit, so a comparison that stops early or drops
    // high bits would miss it.
    last[15] = char(last[15] ^ 0x80);
    EXPECT_FALSE(sameTag(tag, last));
}
