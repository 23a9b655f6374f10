/*
 * Checks the sign-up helpers against tables of inputs and exact results: password grades, reserved
 * names, suggested usernames and email validity. Each helper is called with one string and the
 * cases share no state, so rows can be added in any order. A failure prints the input, except for
 * passwords, where it prints the reason for the expected grade.
 */
#include "state/signup_checks.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PasswordStrengthTest, Grades) {
    const struct {
        QString password;
        // The scores in the reasons bracket the grade limits: 12 gives 1 and 42.7 gives 2, 56.4
        // gives 2 and 62.0 gives 3, and 85.4 gives 4. Nine code points give 0 whatever they are,
        // and the emoji row fails if UTF-16 units are counted instead.
        int grade;
        const char *why;
    } cases[] = {
        {u"Zq8!Wx#Bn"_s, 0, "9 code points, however varied"},
        {u"😀😀😀😀😀😀😀😀😀"_s, 0, "9 code points in 18 units"},
        {u"aaaaaaaaaa"_s, 1, "10 identical letters: 47.0 x 0.25"},
        {u"abcdefghij"_s, 1, "the alphabet's first ten letters: 47.0 - 35"},
        {u"bmwkfjtbmwkf"_s, 2, "7 distinct of 12 lower-case letters: 56.4"},
        {u"Qz7 Wm Kx Pb Qz"_s, 4, "15 characters of all four classes, 10 distinct: 98.5"},
        {u"zq9876wmkbtx"_s, 3, "digits in reverse keyboard order are no run: 62.0"},
        {u"zq6789wmkbtx"_s, 2, "the same digits in order are a run of 4: 62.0 - 14"},
        {u"qzPASSWORDk9!"_s, 2, "a common word in capitals halves 85.4"},
        {u"qzPASSWQRDk9!"_s, 4, "the same without the word"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(passwordStrength(c.password), c.grade) << c.why;
}

TEST(ReservedNameTest, ImpersonationIsRefused) {
    for (const QString &name : {u"v e l.m-o_r a"_s, u"V3LM0RA"_s, u"quor€l fan brastel"_s, u"Admin"_s, u"ADMIN"_s,
                                u"superadmin"_s, u"adminteam"_s, u"modérateur"_s, u"Le Staff"_s, u"$upp0rt"_s,
                                u"Sys7em"_s})
        EXPECT_TRUE(isReservedName(name)) << name.toStdString();
    // "admin" counts at the start or end of a word, as in "adminteam" and "superadmin", but not
    // inside "badminton". Separators are ignored in "v e l.m-o_r a", yet "admi n" is not joined
    // up.
    for (const QString &name : {u"badminton"_s, u"staf"_s, u"Ana Lopez"_s, u"admi n"_s, u"モデレーター"_s, u""_s})
        EXPECT_FALSE(isReservedName(name)) << name.toStdString();
}

TEST(SuggestUsernameTest, PlainWordsJoinedWithDots) {
    const struct {
        QString displayName;
        // "A" is padded to three characters, and a name without usable letters gives an empty
        // suggestion. Both long names stop at 31 characters, where the next one would be a dot, so
        // no suggestion ends in a separator.
        QString username;
    } cases[] = {
        {u"  Élodie   Müller-Smith  "_s, u"elodie.muller.smith"_s},
        {u"Zoë"_s, u"zoe"_s},
        {u"A"_s, u"a__"_s},
        {u"山田太郎"_s, u""_s},
        {u"Œdipe Ærø Straße"_s, u"oedipe.aero.strasse"_s},
        {u"Maximilian Alexander Fitzgerald-Smithson"_s, u"maximilian.alexander.fitzgerald"_s},
        {u"abcdefghijklmnopqrstuvwxyzabcde f"_s, u"abcdefghijklmnopqrstuvwxyzabcde"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(suggestUsername(c.displayName), c.username) << c.displayName.toStdString();
}

TEST(EmailTest, Validity) {
    for (const QString &email : {u"ana@example.fr"_s, u"  ana.lopez+chat@mail.example.co.uk "_s})
        EXPECT_TRUE(isValidEmail(email)) << email.toStdString();
    const QString tooLong = QString(244, u'a') + u"@example.fr"_s;  // 255 units
    for (const QString &email : {u"ana@example.f"_s, u"ana.example.fr"_s, u"ana lopez@example.fr"_s,
                                 u"ana@@example.fr"_s, u"ana@example..fr"_s, u"ana@example.fr\nx"_s, tooLong})
        EXPECT_FALSE(isValidEmail(email)) << email.toStdString();
    // One letter fewer makes 254 units, which is accepted, so the limit lies exactly between the
    // two lengths.
    EXPECT_TRUE(isValidEmail(tooLong.mid(1)));
}
