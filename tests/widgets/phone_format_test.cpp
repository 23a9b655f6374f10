/*
 * Checks how phone numbers are grouped, validated and corrected while being typed. The first two
 * tests call the functions directly with a text or with one edit (text before, text after,
 * cursor); the last attaches the formatter to a real line edit and sends it keys.
 */
#include "widgets/phone_format.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

TEST(PhoneNumber, FormatsAndValidatesByCountry) {
    struct Case {
        const char *text;
        const char *formatted;
        bool valid;
    };
    // A zero after the country code is dropped: "+44 07911 123456" becomes "+44 7911 123456". A
    // number without a plus or "00" only loses its spaces and is not valid, whereas an empty one
    // is.
    const Case cases[] = {
        {"0612345678", "0612345678", false},
        {"+33 (0)6 12 34 56 78", "+33 6 12 34 56 78", true},
        {"0041 79 123 45 67", "+41 79 123 45 67", true},
        {"+44 07911 123456", "+44 7911 123456", true},
        {"+1 234 5678", "+1 234 567 8", false},
        {"+999 123 456 789", "+999 123 456 789", true},
        {"+3", "+3", false},
        {"+33", "+33", false},
        {"+", "+", false},
        {"", "", true},
        {"  +352 621 123 456", "+352 621 123 456", true},
        {"+39 06 1234 5678", "+39 612 345 678", true},
        {"+49 30 1234 5678 9", "+49 301 2345 6789", true},
        {"+43 1 234 567 8901 23", "+43 123 456 7890 123", true},
        {"+1 234 567 8901 2", "+1 234 567 8901 2", false},
        {"+999123456789012345", "+999 123 456 789 012 345", false},
        {"+123456789012", "+1 234 567 8901 2", false},
        {"12 34", "1234", false},
        {"00", "+", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatPhoneNumber(c.text), QString::fromLatin1(c.formatted)) << c.text;
        EXPECT_EQ(isValidPhoneNumber(c.text), c.valid) << c.text;
    }
}

TEST(PhoneNumberFormatter, AddsThePlusAndEatsTheDigitBeforeADeletedSpace) {
    struct Case {
        const char *before;
        const char *after;
        int cursor;
        const char *result;
    };
    // In "+33 6" to "+336" only the space was deleted. Formatting alone would put it back and
    // Backspace would be stuck, so the 3 before it goes too, leaving "+36".
    const Case cases[] = {
        {"", "0", 1, "+0"},
        {"+0", "+00", 3, "+00"},
        {"", "0033 6 12 34 56 78", 18, "+33 6 12 34 56 78"},
        {"+33 6", "+336", 3, "+36"},
        {"+33 6", "+33 ", 4, "+33"},
        {"", " 612", 4, "+612"},
    };
    for (const Case &c : cases) {
        const auto edit = PhoneNumberFormatter::apply(c.before, c.after, c.cursor);
        EXPECT_EQ(edit.text, QString::fromLatin1(c.result)) << c.before << " -> " << c.after;
        EXPECT_EQ(edit.cursor, edit.text.size());
    }
}

TEST(PhoneNumberFormatter, FormatsWhatTheUserTypesInAField) {
    QLineEdit field;
    PhoneNumberFormatter::attach(&field);
    // Each key is an edit of its own: the first 0 already gives "+0", so no later edit starts with
    // "00".
    QTest::keyClicks(&field, "0033612");
    // Typed zeros stay: only a text arriving whole with "00" has them turned into the plus.
    EXPECT_EQ(field.text(), "+003 361 2");

    field.setText("+33 6");
    field.setCursorPosition(4);  // just after the space
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), "+36");
    EXPECT_EQ(field.cursorPosition(), 3);
}
