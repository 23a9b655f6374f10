/*
 * Covers the lock code from typed digits to stored verifier, and the Base64 helpers under it.
 * ChatLockCode::valid judges form and tooSimple judges strength; verifier turns a code into one
 * $-separated text, which check later compares with a typed code. Salt and round count travel
 * inside that text, so check needs no other state.
 */
#include "crypto/base64_text.h"
#include "crypto/chat_lock_code.h"

#include <QStringList>

#include <stdexcept>

#include <gtest/gtest.h>

TEST(ChatLockCodeTest, AcceptsFourToTwelveAsciiDigits) {
    for (const char *code : {"1234", "123456789012", "0000"})
        EXPECT_TRUE(ChatLockCode::valid(code)) << code;
    for (const char *code : {"123", "1234567890123", "12a4", "12 34", "1234\n", "", "١٢٣٤"})
        EXPECT_FALSE(ChatLockCode::valid(QString::fromUtf8(code))) << code;
}

TEST(ChatLockCodeTest, RefusesCodesTooEasyToGuess) {
    // One repeated digit, a run up or down by one, and a repeated block of two or three digits are
    // too simple. 0000 and 1234 still pass valid, so neither check replaces the other.
    for (const char *code : {"", "7", "0000", "1234", "4321", "123456789", "1212", "123123", "987987", "454545"})
        EXPECT_TRUE(ChatLockCode::tooSimple(code)) << code;
    // A run does not wrap from 9 to 0, as in 8901, and a block of four digits may repeat, as in
    // 12341234.
    for (const char *code : {"1357", "1231", "8901", "7890", "12341234", "4825", "112233"})
        EXPECT_FALSE(ChatLockCode::tooSimple(code)) << code;
}

TEST(ChatLockCodeTest, VerifierHasTheExpectedFormAndChecks) {
    const auto verifier = ChatLockCode::verifier("482916");
    const auto parts = verifier.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_EQ(parts[1], "60000");
    // Unpadded Base64 holds 6 bits a character: a 16-byte salt is 128 bits, so 22 characters, and
    // a 32-byte hash is 256 bits, so 43.
    EXPECT_EQ(parts[2].size(), 22);
    EXPECT_EQ(parts[3].size(), 43);
    EXPECT_FALSE(verifier.contains(u'='));
    EXPECT_EQ(fromBase64Url(parts[2].toLatin1())->size(), 16);

    EXPECT_TRUE(ChatLockCode::check("482916", verifier));
    EXPECT_FALSE(ChatLockCode::check("482917", verifier));
    EXPECT_NE(ChatLockCode::verifier("482916"), verifier); // fresh salt
}

TEST(ChatLockCodeTest, AVerifierOfOtherRoundsCarriesItsCountAndChecks) {
    for (const int rounds : {1, 1000, 70000}) {
        const QString verifier = ChatLockCode::verifier("482916", rounds);
        EXPECT_EQ(verifier.section(u'$', 1, 1), QString::number(rounds));
        EXPECT_TRUE(ChatLockCode::check("482916", verifier)) << rounds;
        EXPECT_FALSE(ChatLockCode::check("482917", verifier)) << rounds;
    }
    // Making a verifier with a count outside 1 to maximumIterations throws, while check answers
    // false for a bad count in a text it is given.
    for (const int rounds : {0, -1, ChatLockCode::maximumIterations + 1})
        EXPECT_THROW(ChatLockCode::verifier("482916", rounds), std::invalid_argument) << rounds;
}

TEST(ChatLockCodeTest, ChecksOtherCountsAndRefusesMalformedVerifiers) {
    // Made by an independent implementation (Python's hashlib) with 1000 iterations.
    const QString known = "pbkdf2-sha256$1000$AAECAwQFBgcICQoLDA0ODw$GefCPAPW0AeT5JSMUpD_wBw7bAm118XiJqZ3MpHvd20";
    EXPECT_TRUE(ChatLockCode::check("482916", known));
    EXPECT_FALSE(ChatLockCode::check("482961", known));

    const QString salt = "AAECAwQFBgcICQoLDA0ODw", hash = "GefCPAPW0AeT5JSMUpD_wBw7bAm118XiJqZ3MpHvd20";
    // The last three characters are replaced, not appended, in the alphabet case: the hash stays
    // 43 long, so its length cannot be the reason for refusal.
    const QString malformed[] = {
        known + "$extra",
        "pbkdf2-sha512$1000$" + salt + "$" + hash,
        "pbkdf2-sha256$0$" + salt + "$" + hash,
        "pbkdf2-sha256$10000001$" + salt + "$" + hash,
        "pbkdf2-sha256$many$" + salt + "$" + hash,
        "pbkdf2-sha256$1000$" + salt + "$G",
        "pbkdf2-sha256$1000$" + salt + "$" + hash.left(42), // 31 bytes
        "pbkdf2-sha256$1000$" + salt + "$" + hash.left(40) + "+/A", // not the URL alphabet
        "pbkdf2-sha256$1000$A$" + hash,
        "",
    };
    for (const auto &verifier : malformed)
        EXPECT_FALSE(ChatLockCode::check("482916", verifier)) << verifier.toStdString();
}

TEST(Base64TextTest, UrlFormOmitsPaddingAndRoundTrips) {
    // 0xfb begins with the bits 111110, value 62, which is + in plain Base64 and - in the URL
    // form. The lengths cover zero, one and two padding characters.
    for (int length = 0; length < 40; ++length) {
        const QByteArray bytes(length, char(0xfb));
        const auto text = toBase64Url(bytes);
        EXPECT_FALSE(text.contains('='));
        EXPECT_FALSE(text.contains('+'));
        EXPECT_EQ(fromBase64Url(text), bytes);
        EXPECT_EQ(fromBase64(toBase64(bytes)), bytes);
    }
    EXPECT_EQ(fromBase64("AA-_"), std::nullopt);
    EXPECT_EQ(fromBase64("AA+/ is not Base64"), std::nullopt);
    EXPECT_EQ(fromBase64Url("AA+/"), std::nullopt);
}
