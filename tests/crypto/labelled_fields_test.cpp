/*
 * Fixes the byte encoding that signatures, tags and associated data are computed over. An encoding
 * is a common prefix, a label and then length-prefixed fields, so neither moving bytes between
 * fields nor using one purpose's input for another gives the same bytes. Changing a label, a field
 * or their order breaks agreement with data made before, which is why the cases compare whole
 * encodings.
 */
#include "crypto/labelled_fields.h"
#include "test_bytes.h"
#include "crypto/signed_inputs.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {


// The encoding written out independently: prefix, label, then per field a
// 4-byte big-endian length and the bytes.
QByteArray expected(const char *label, const QByteArrayList &fields) {
    QByteArray out = QByteArray("quorel/v1/") + label;
    for (const auto &field : fields) {
        char length[4];
        // Big-endian by explicit conversion, so the expected bytes do not depend on the machine's
        // own order.
        qToBigEndian(quint32(field.size()), length);
        out += QByteArray(length, 4) + field;
    }
    return out;
}

} // namespace

TEST(LabelledFieldsTest, EncodesLabelAndLengthPrefixedFields) {
    // "backup" with the user id 42.
    EXPECT_EQ(encodeFields("backup", {fInt(42)}), QByteArray("quorel/v1/backup") + hex("00000002") + "42");
    EXPECT_EQ(encodeFields("passkey-prf"), QByteArray("quorel/v1/passkey-prf"));
    // One empty field adds four zero bytes, so it differs from having no fields, as in the line
    // before.
    EXPECT_EQ(encodeFields("x", {QByteArray()}), QByteArray("quorel/v1/x") + hex("00000000"));
    // The prefix is 10 bytes and the label one, so the length starts at offset 11; 300 is 0x012c.
    EXPECT_EQ(encodeFields("x", {QByteArray(300, 'a')}).mid(11, 4), hex("0000012c"));
    EXPECT_EQ(fInt(0), "0");
    // Two to the 53rd plus one has no exact double, so passing the id through a floating-point
    // number would change the text.
    EXPECT_EQ(fInt(9007199254740993), "9007199254740993");
    EXPECT_EQ(fStr(QStringLiteral("é")), hex("c3a9"));
}

TEST(LabelledFieldsTest, MessageAssociatedDataByteForByte) {
    // 54 bytes: 13 of prefix and label, then the seven fields. The id 42, for example, is written
    // as 00000002 3432, its length and then its decimal digits.
    EXPECT_EQ(messageAad(5, 2, 42, 9, "c-1", "text", 1).toHex(),
              "71756f72656c2f76312f6d736700000001350000000132000000023432000000013900000003632d310000000474657874"
              "0000000131");
    // A missing client id is an empty field, not a missing one.
    EXPECT_EQ(messageAad(5, 2, 42, 9, {}, "text", 1),
              expected("msg", {"5", "2", "42", "9", "", "text", "1"}));
}

TEST(LabelledFieldsTest, EveryInputCarriesItsLabelAndFieldsInOrder) {
    const QByteArray a = "A-key", b = "B-key", w = "wrapped";
    const auto aad = messageAad(1, 2, 3, 4, "c", "text", 5);
    // Numbers and keys within a case differ, so swapped arguments show up. Device and passkey
    // inputs have the same fields and are told apart by the label alone.
    const struct {
        QByteArray actual, expected;
    } cases[] = {
        {migratedAad(1, 2, 3, 4, 5, 6, "voice"), expected("msg-migrated", {"1", "2", "3", "4", "5", "6", "voice"})},
        {messageSigInput(aad, w), expected("msg-sig", {aad, w})},
        {ckInfo(1, 2, 3, 4), expected("ck", {"1", "2", "3", "4"})},
        {wrapSigInput(1, 2, 3, 4, w), expected("ck-wrap", {"1", "2", "3", "4", w})},
        {callSigInput("call-1", "offer", {}), expected("call", {"call-1", "offer", ""})},
        {groupCallSigInput("g", 7, 8, "answer", "v=0"), expected("group-call", {"g", "7", "8", "answer", "v=0"})},
        {deviceSigInput(7, a, b), expected("device", {"7", a, b})},
        {userKeySigInput(7, 3, a), expected("user-key", {"7", "3", a})},
        {passkeySigInput(7, a, b), expected("passkey", {"7", a, b})},
        {recoverySigInput(7, a), expected("recovery", {"7", a})},
        {bundleInfo(7, a), expected("bundle", {"7", a})},
        {backupInfo(7), expected("backup", {"7"})},
        {passkeyBackupInfo(7, a), expected("passkey-backup", {"7", a})},
        {totpRecoveryInfo(7, "ch-9"), expected("2fa-recovery", {"7", "ch-9"})},
        {verifiedAad(7, a), expected("verified", {"7", a})},
    };
    // On failure constData prints just prefix and label, since the first length byte is zero and
    // ends the C string. That is enough to name the case.
    for (const auto &test : cases)
        EXPECT_EQ(test.actual, test.expected) << test.expected.constData();
}
