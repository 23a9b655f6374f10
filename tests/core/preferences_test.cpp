/*
 * Checks the typed preference store kept in a file: values come back with their type after the
 * file is reopened, and a value stored as a different type reads as absent.
 */
#include "storage/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PreferencesTest, ValuesKeepTheirTypeAcrossReopening) {
    QTemporaryDir folder;
    const auto path = folder.filePath(QStringLiteral("prefs.json"));
    {
        auto prefs = Preferences::openFile(path);
        prefs->setString(QStringLiteral("locale"), QStringLiteral("de"));
        prefs->setBool(QStringLiteral("notif_off"), true);
        // Too large for 32 bits, so a narrowed integer would show.
        prefs->setInt(QStringLiteral("cache_limit_bytes"), 5368709120LL);
        prefs->setDouble(QStringLiteral("text_scale"), 1.25);
        prefs->setStringList(QStringLiteral("recent"), {QStringLiteral("a"), QStringLiteral("b")});
        // Written out and, with the end of the block, released before the file is opened again.
        prefs->sync();
    }
    auto prefs = Preferences::openFile(path);
    EXPECT_EQ(prefs->getString(QStringLiteral("locale")), QStringLiteral("de"));
    EXPECT_EQ(prefs->getBool(QStringLiteral("notif_off")), true);
    EXPECT_EQ(prefs->getInt(QStringLiteral("cache_limit_bytes")), 5368709120LL);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("text_scale")), 1.25);
    EXPECT_EQ(prefs->getStringList(QStringLiteral("recent")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(PreferencesTest, AValueOfAnotherTypeReadsAsAbsent) {
    QTemporaryDir folder;
    auto prefs = Preferences::openFile(folder.filePath(QStringLiteral("prefs.json")));
    prefs->setString(QStringLiteral("flag"), QStringLiteral("true"));
    prefs->setInt(QStringLiteral("count"), 3);
    // The text "true" is not converted to a boolean.
    EXPECT_EQ(prefs->getBool(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(prefs->getString(QStringLiteral("count")), std::nullopt);
    // The exception to the rule: an integer can be read as a double, though not as text.
    EXPECT_EQ(prefs->getDouble(QStringLiteral("count")), 3.0);
    EXPECT_EQ(prefs->getInt(QStringLiteral("missing")), std::nullopt);
    prefs->remove(QStringLiteral("count"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("count")));
}
