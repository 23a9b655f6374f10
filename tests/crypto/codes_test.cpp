/*
 * Pins down the codes people read, type or scan: recovery keys, pairing codes and safety numbers.
 * The first two are Base32 text over random bytes, so their parsers must undo formatBase32 while
 * forgiving case, separators and look-alike letters. Parsers return nullopt for bad text. The
 * safety number goes one way and is compared as text.
 */
#include "crypto/crockford_base32.h"
#include "crypto/pair_code.h"
#include "crypto/recovery_key.h"
#include "crypto/safety_number.h"
#include "crypto/secure_random.h"

#include <gtest/gtest.h>

namespace {

QByteArray counting(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(i));
    return bytes;
}

} // namespace

TEST(CrockfordBase32Test, FormatsInGroupsAndRoundTrips) {
    EXPECT_EQ(formatBase32(QByteArray::fromHex("0102030405060708090a")), "0410-6105-0R3G-G28A");
    EXPECT_EQ(formatBase32(counting(20)), "000G-40R4-0M30-E209-185G-R38E-1W81-24GK");
    // Eight bits fill one 5-bit symbol, 11111 or Z, and three bits are lost. Text can be turned
    // back into its bytes when the length is a multiple of five.
    EXPECT_EQ(formatBase32(QByteArray(1, '\xff')), "Z"); // leftover bits are dropped
    for (int i = 0; i < 50; ++i) {
        // 10 bytes are 80 bits or 16 symbols, and 20 bytes are 160 bits or 32 symbols, so nothing
        // is left over.
        for (const qsizetype length : {10, 20}) {
            const auto bytes = secureRandomBytes(length);
            EXPECT_EQ(parseBase32(formatBase32(bytes), length), bytes);
        }
    }
}

TEST(RecoveryKeyTest, ParsesTheWaysPeopleTypeIt) {
    const auto secret = counting(20);
    // Dashes, spaces, tabs and newlines may stand anywhere or be absent. In the last entry O is
    // read as 0, and I, l and L as 1.
    const char *typed[] = {
        "000G-40R4-0M30-E209-185G-R38E-1W81-24GK",
        "000g-40r4-0m30-e209-185g-r38e-1w81-24gk",
        "000G 40R4 0M30 E209 185G R38E 1W81 24GK",
        "000G-40R4-0M30-E209\n185G-R38E-1W81-24GK",
        "\t000G40R40M30E209185GR38E1W8124GK",
        "OOOG-4OR4-OM3O-E2O9-I85G-R38E-lW8L-24GK",
    };
    for (const char *text : typed)
        EXPECT_EQ(parseRecoveryKey(QString::fromLatin1(text)), secret) << text;

    // Leniency has limits: a carriage return or an underscore is no separator, and the symbol
    // count must be exactly 32.
    const char *rejected[] = {
        "000G-40R4-0M30-E209-185G-R38E-1W81-24G",   // 31 symbols
        "000G-40R4-0M30-E209-185G-R38E-1W81-24GKA", // 33 symbols
        "000G-40R4-0M30-E209-185G-R38E-1W81-24GU",  // U is not a symbol
        "000G-40R4-0M30-E209-185G-R38E-1W81-24GK\r",
        "000G_40R4-0M30-E209-185G-R38E-1W81-24GK",
        "",
    };
    for (const char *text : rejected)
        EXPECT_EQ(parseRecoveryKey(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(RecoveryKeyTest, NewSecretsCarryTheMarker) {
    for (int i = 0; i < 20; ++i) {
        const auto secret = newRecoverySecret();
        ASSERT_EQ(secret.size(), recoverySecretSize);
        // Four symbols are 20 bits, so the marker fixes the first two and a half bytes of the
        // secret and the rest stays random.
        EXPECT_TRUE(formatBase32(secret).startsWith(u"KVR2-"));
        EXPECT_TRUE(recoveryHasTag(secret));
        EXPECT_EQ(parseRecoveryKey(formatBase32(secret)), secret);
    }
    EXPECT_NE(newRecoverySecret(), newRecoverySecret());
    // These bytes parse as a recovery key in the test above, so the marker is a separate question
    // that parseRecoveryKey does not settle.
    EXPECT_FALSE(recoveryHasTag(counting(20)));
}

TEST(PairCodeTest, ParsesTypedCodesAndQrPayloads) {
    const auto code = QByteArray::fromHex("0102030405060708090a");
    const QString text = formatBase32(code);
    EXPECT_EQ(pairQr(text), "quorel-pair:1:0410-6105-0R3G-G28A");
    EXPECT_EQ(parsePairCode(text), code);
    EXPECT_EQ(parsePairCode(u"  0410 6105 0r3g g28a \n"), code);
    EXPECT_EQ(parsePairCode(pairQr(text)), code);
    EXPECT_EQ(parsePairCode(u"  quorel-pair:1:0410-6105-0R3G-G28A  "), code);
    // Outer whitespace is trimmed, but the prefix must then come first and carry version 1. The
    // last text has 15 symbols where 16 are needed.
    EXPECT_EQ(parsePairCode(u"x quorel-pair:1:0410-6105-0R3G-G28A"), std::nullopt);
    EXPECT_EQ(parsePairCode(u"quorel-pair:2:0410-6105-0R3G-G28A"), std::nullopt);
    EXPECT_EQ(parsePairCode(u"0410-6105-0R3G-G28"), std::nullopt);
}

TEST(SafetyNumberTest, IsTheSameForBothUsersAndMatchesAKnownAnswer) {
    const QByteArray keyA(32, '\x77'), keyB(32, '\x88');
    // From an independent implementation over Python's hashlib.
    const QString expected = "88048 54193 48115 69858 93539 67297 43059 46431 40983 03882 96584 17515";
    // The lower id goes first whatever the argument order, which lets both users read out the same
    // twelve groups. The first 35 characters are six groups of five digits with five spaces, the
    // half that belongs to the pair placed first.
    EXPECT_EQ(safetyNumber(3, keyA, 12, keyB), expected);
    EXPECT_EQ(safetyNumber(12, keyB, 3, keyA), expected);
    EXPECT_NE(safetyNumber(3, keyB, 12, keyA), expected);
    // Equal ids: the second pair comes first.
    EXPECT_EQ(safetyNumber(5, keyA, 5, keyB).left(35), safetyNumber(5, keyB, 5, keyB).left(35));
}
