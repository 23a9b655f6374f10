/*
 * Checks public-key sealing against fixed answers and then against damaged input. A sealed text is
 * the sender's 32-byte ephemeral public key followed by the AES-GCM ciphertext and tag. hpkeOpen
 * repeats the key agreement from that public key and the recipient's private key, and needs the
 * same info the sealer used. Too little input is a format error; a failed agreement or tag is an
 * authentication error.
 */
#include "crypto/aes_gcm.h"
#include "test_bytes.h"
#include "crypto/crypto_errors.h"
#include "crypto/hpke.h"
#include "crypto/signed_inputs.h"
#include "thrown_message.h"

#include <gtest/gtest.h>

namespace {


// The key pairs of RFC 9180 appendix A.1.1, whose KEM and key schedule this
// suite shares up to the AEAD (AES-256-GCM here).
const QByteArray ikmR = hex("6db9df30aa07dd42ee5e8181afdb977e538f5e1fec8a06223f33f7013e525037");
const QByteArray ikmE = hex("7268600d403fce431561aef583ee1613527cff655c1343f29812e66706df3234");
const QByteArray info = hex("4f6465206f6e2061204772656369616e2055726e");

} // namespace

// The public keys equal the RFC's although the private keys are clamped, because X25519 clamps the
// scalar itself before using it.
TEST(HpkeTest, DeriveKeyPairMatchesRfc9180AndClamps) {
    const auto recipient = deriveKeyPair(ikmR);
    const auto ephemeral = deriveKeyPair(ikmE);
    EXPECT_EQ(recipient.publicKey().toHex(), "3948cfe0ad1ddb695d780e59077195da6c56506b027329794ab02bca80815c4d");
    EXPECT_EQ(ephemeral.publicKey().toHex(), "37fda3567bdbd628e88668c3c8d7e97d1d1253b6d4ea6d44c150f741f1bf4431");
    // The RFC's private keys, clamped.
    EXPECT_EQ(recipient.privateKey().toHex(), "40190f2e6e1969cade9f54d825aed914db48d14aff92a891bd1fdd4be0bcbc58");
    EXPECT_EQ(ephemeral.privateKey().toHex(), "50c6a351c46a8f96dd6b7e290386f33d075396b980faf15de63050db6b767816");
    EXPECT_EQ(deriveKeyPair(ikmR).publicKey(), recipient.publicKey());

    // X25519 scalars are little-endian: byte 0 must have its low three bits clear, and byte 31 bit
    // 7 clear and bit 6 set. An unclamped random key meets this once in 32 times, so a single
    // input could pass by luck.
    for (int i = 0; i < 32; ++i) {
        const auto privateKey = deriveKeyPair(QByteArray(1, char(i))).privateKey();
        EXPECT_EQ(privateKey[0] & 0x07, 0);
        EXPECT_EQ(privateKey[31] & 0xC0, 0x40);
    }
}

TEST(HpkeTest, SealMatchesKnownAnswer) {
    const auto recipient = deriveKeyPair(ikmR);
    const auto ephemeral = deriveKeyPair(ikmE);
    // Sealing and opening each compute one side of this agreement, so unequal results would leave
    // hpkeOpen with another key.
    EXPECT_EQ(ephemeral.dh(recipient.publicKey()), recipient.dh(ephemeral.publicKey()));

    const auto plaintext = hex("4265617574792069732074727574682c20747275746820626561757479");
    const auto expectedCiphertext =
        hex("090b7dc225419f7da9e8b460becfbb96a26c7964d79b8010d397fa838589afa254267701d76b93925614730ccd");
    // The key schedule's key and base nonce for this suite give that ciphertext.
    EXPECT_EQ(AesGcm::seal(hex("a2863277956ec56c4f9f16b43665870daa2403d0d22baceff6551c4ff35b8528"),
                           hex("94fc3a5af015ec686da39ff8"), plaintext),
              expectedCiphertext);

    // A given ephemeral key makes the output repeatable, which hpkeSeal with its fresh key cannot
    // be. The 29-byte plaintext becomes 32 + 29 + 16 = 77 bytes.
    const auto sealed = hpkeSealWithEphemeral(ephemeral, recipient.publicKey(), info, plaintext);
    EXPECT_EQ(sealed, ephemeral.publicKey() + expectedCiphertext);
    EXPECT_EQ(hpkeOpen(recipient, info, sealed), plaintext);
}

TEST(HpkeTest, SealsFreshlyAndOpensAnyLength) {
    const auto recipient = AgreementKey::generate();
    const auto wrapInfo = ckInfo(10, 3, 7, 1);
    const QByteArray key(32, '\x5a');
    const auto first = hpkeSeal(recipient.publicKey(), wrapInfo, key);
    const auto second = hpkeSeal(recipient.publicKey(), wrapInfo, key);
    // The overhead is 32 bytes of public key and a 16-byte tag, 48 in all, so a sealed 32-byte key
    // takes 80.
    EXPECT_EQ(first.size(), 32 + hpkeOverhead);
    // The first 32 bytes are the ephemeral public key. Were it reused with the same info, key and
    // base nonce would repeat too.
    EXPECT_NE(first.left(32), second.left(32));
    EXPECT_NE(first.mid(32), second.mid(32));
    EXPECT_EQ(hpkeOpen(recipient, wrapInfo, first), key);
    EXPECT_EQ(hpkeOpen(recipient, wrapInfo, second), key);

    const auto empty = hpkeSeal(recipient.publicKey(), wrapInfo, {});
    // An empty plaintext still yields the public key and a tag, and opens to empty bytes instead
    // of an error.
    EXPECT_EQ(empty.size(), hpkeOverhead);
    EXPECT_EQ(hpkeOpen(recipient, wrapInfo, empty), QByteArray());

    const QByteArray large(100000, 'j');
    EXPECT_EQ(hpkeOpen(recipient, wrapInfo, hpkeSeal(recipient.publicKey(), wrapInfo, large)), large);
}

TEST(HpkeTest, RejectsShortTamperedMisaddressedAndMislabelledInput) {
    const auto recipient = AgreementKey::generate();
    const auto wrapInfo = ckInfo(10, 3, 7, 1);
    const auto sealed = hpkeSeal(recipient.publicKey(), wrapInfo, QByteArray(32, '\x5a'));

    // 47 bytes cannot hold a public key and a tag. The next check uses 48, which passes the length
    // test and fails at the tag.
    EXPECT_EQ(thrownMessage<CryptoFormatException>([&] { hpkeOpen(recipient, wrapInfo, sealed.left(47)); }),
              "HPKE: chiffré trop court");
    EXPECT_THROW(hpkeOpen(recipient, wrapInfo, QByteArray(48, '\x07')), CryptoAuthenticationException);
    // The info is not sent with the sealed bytes but enters the key schedule, so one changed
    // number or another label gives a different key.
    EXPECT_THROW(hpkeOpen(recipient, ckInfo(10, 4, 7, 1), sealed), CryptoAuthenticationException);
    EXPECT_THROW(hpkeOpen(recipient, backupInfo(7), sealed), CryptoAuthenticationException);
    EXPECT_THROW(hpkeOpen(AgreementKey::generate(), wrapInfo, sealed), CryptoAuthenticationException);
    // An enc of all zeros gives no agreement at all.
    EXPECT_THROW(hpkeOpen(recipient, wrapInfo, QByteArray(32, '\0') + sealed.mid(32)), CryptoAuthenticationException);

    // All 640 bits matter, even the top bit of byte 31, which X25519 ignores: the agreement is
    // then unchanged, but the public key's bytes also enter the key derivation.
    for (qsizetype byte = 0; byte < sealed.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            auto flipped = sealed;
            flipped[byte] = char(flipped[byte] ^ (1 << bit));
            EXPECT_THROW(hpkeOpen(recipient, wrapInfo, flipped), CryptoAuthenticationException)
                << "byte " << byte << " bit " << bit;
        }
    }
}
