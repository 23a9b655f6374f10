// The picker's emoji data as read from Debian's Unicode emoji test data and
// CLDR annotations: the whole set once, the tabs in order, the skin tones
// under their plain form, search in the four interface languages, and the
// recent list.
#include "emoji_catalog.h"
#include "emoji_names.h"
#include "emoji_recents.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Compares the plain entries' own text and never looks into variants, so a toned form such as 👋🏻
// gives nullptr here even when the catalogue offers it under 👋.
const CatalogEmoji *entryOf(const QString &text) {
    for (const CatalogEmoji &one : EmojiCatalog::installed().emoji())
        if (one.text == text)
            return &one;
    return nullptr;
}

// Read here on its own: the fully-qualified lines of the data outside the component group.
QStringList fullyQualifiedOfData() {
    // A failed open is reported but does not end the function: the list then comes back empty, and
    // the size check in the calling test stops it.
    QFile file(installedEmojiTestPath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "unicode-data is not installed";
    QStringList found;
    // Carries over from line to line: a group heading decides for all the lines after it until the
    // next heading.
    bool component = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(u"# group:"))
            component = line.contains(u"Component");
        // The semicolon and the whole word keep out the minimally-qualified and unqualified
        // spellings of the same emoji. From "1F600 ; fully-qualified # 😀 E1.0 grinning face", the
        // code below takes what follows the first #, trims it and keeps 😀, the part before the
        // first space. The keycap emoji that itself begins with # survives, because the section
        // runs to the end of the line.
        if (component || !line.contains(u"; fully-qualified"))
            continue;
        // The comment starts with the emoji itself.
        found.append(line.section(u'#', 1).trimmed().section(u' ', 0, 0));
    }
    return found;
}

TEST(EmojiCatalogTest, HoldsEveryFullyQualifiedEmojiOnce) {
    const QStringList expected = fullyQualifiedOfData();
    // Without this floor, an unreadable data file and an empty catalogue would compare as equal
    // and the test would pass.
    ASSERT_GT(expected.size(), 3000);
    // Plain forms and their toned variants go into one list, since the data has a line for both.
    QStringList offered;
    for (const CatalogEmoji &one : EmojiCatalog::installed().emoji())
        offered << one.text << one.variants;
    // The list is longer than its set as soon as one text occurs twice. The set comparison after
    // it cannot notice that, as sets drop duplicates.
    EXPECT_EQ(offered.size(), QSet<QString>(offered.begin(), offered.end()).size()) << "an emoji is offered twice";
    // Equality works in both directions: an emoji missing from the catalogue fails, and so does
    // one the data does not list as fully qualified.
    EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()), QSet<QString>(expected.begin(), expected.end()));
}

TEST(EmojiCatalogTest, TabsStartWhereTheirGroupsStart) {
    const struct {
        EmojiCategory category;
        QString first;
        QString member;  // from a second group in the same tab, or anywhere inside
    } cases[] = {
        {EmojiCategory::smileys, QStringLiteral("😀"), QStringLiteral("👋")},
        {EmojiCategory::animals, QStringLiteral("🐵"), QStringLiteral("🌵")},
        {EmojiCategory::food, QStringLiteral("🍇"), QStringLiteral("🍕")},
        {EmojiCategory::activities, QStringLiteral("🎃"), QStringLiteral("⚽")},
        {EmojiCategory::travel, QStringLiteral("🌍"), QStringLiteral("🚗")},
        {EmojiCategory::objects, QStringLiteral("👓"), QStringLiteral("💡")},
        {EmojiCategory::symbols, QStringLiteral("🏧"), QStringLiteral("⚠️")},
        {EmojiCategory::flags, QStringLiteral("🏁"), QStringLiteral("🇩🇪")},
    };
    for (const auto &one : cases) {
        // The first entry checks the order within a tab, the member checks that the tab reaches
        // further. 👋 must be in the smileys tab although the data lists it under people, not
        // smileys.
        const QList<const CatalogEmoji *> tab = EmojiCatalog::installed().inCategory(one.category);
        // Has to stop the test, because first() on an empty list is not allowed.
        ASSERT_FALSE(tab.isEmpty());
        EXPECT_EQ(tab.first()->text, one.first);
        const CatalogEmoji *member = entryOf(one.member);
        ASSERT_NE(member, nullptr) << one.member.toStdString();
        EXPECT_EQ(member->category, one.category) << one.member.toStdString();
    }
    // The recent tab has no emoji of its own in the catalogue; EmojiRecents keeps that list
    // separately.
    EXPECT_TRUE(EmojiCatalog::installed().inCategory(EmojiCategory::recent).isEmpty());
    EXPECT_EQ(entryOf(QStringLiteral("🏻")), nullptr) << "a skin-tone component is offered alone";
}

TEST(EmojiCatalogTest, SkinTonesAreVariantsOfTheirPlainForm) {
    const struct {
        QString plain;
        // The exact number: 5 for one tone, 5 × 5 = 25 where two people or hands are toned
        // independently, 0 where no tone applies.
        qsizetype variants;
        QString member;
    } cases[] = {
        {QStringLiteral("👋"), 5, QStringLiteral("👋🏻")},
        // Plain form with a presentation selector, toned forms without.
        {QStringLiteral("☝️"), 5, QStringLiteral("☝🏿")},
        // Two tones, and the toned forms spelled as two meeting hands.
        {QStringLiteral("🤝"), 25, QStringLiteral("🫱🏻‍🫲🏼")},
        {QStringLiteral("🧑‍🤝‍🧑"), 25, QStringLiteral("🧑🏽‍🤝‍🧑🏿")},
        {QStringLiteral("😀"), 0, QString()},
    };
    for (const auto &one : cases) {
        const CatalogEmoji *entry = entryOf(one.plain);
        ASSERT_NE(entry, nullptr) << one.plain.toStdString();
        EXPECT_EQ(entry->variants.size(), one.variants) << one.plain.toStdString();
        // 😀 has no variants, so its row names no member and the count of 0 is the whole check.
        if (!one.member.isEmpty()) {
            EXPECT_TRUE(entry->variants.contains(one.member)) << one.member.toStdString();
        }
    }
}

TEST(EmojiNamesTest, FindsEmojiByNameInEachLanguage) {
    const struct {
        QString language;
        QString query;
        QString first;   // the best match
        QString member;  // also found
    } cases[] = {
        {QStringLiteral("en"), QStringLiteral("grinning face"), QStringLiteral("😀"), QStringLiteral("😃")},
        {QStringLiteral("en"), QStringLiteral("CAT"), QStringLiteral("🐈"), QStringLiteral("🐱")},
        {QStringLiteral("de"), QStringLiteral("Katze"), QStringLiteral("🐈"), QStringLiteral("😺")},
        {QStringLiteral("de"), QStringLiteral("flagge deutschland"), QStringLiteral("🇩🇪"), QStringLiteral("🇩🇪")},
        {QStringLiteral("fr"), QStringLiteral("chat"), QStringLiteral("🐈"), QStringLiteral("🐱")},
        // Accents are optional.
        {QStringLiteral("fr"), QStringLiteral("etoile"), QStringLiteral("⭐"), QStringLiteral("🌟")},
        {QStringLiteral("it"), QStringLiteral("gatto"), QStringLiteral("🐈"), QStringLiteral("🐱")},
        {QStringLiteral("it"), QStringLiteral("cuore rosso"), QStringLiteral("❤️"), QStringLiteral("❤️")},
    };
    for (const auto &one : cases) {
        // Queries differ from the stored names in case ("CAT", "flagge deutschland") and accents
        // ("etoile"), so matching has to ignore both.
        const auto found = EmojiNames::installed(one.language).search(EmojiCatalog::installed(), one.query);
        const std::string what = (one.language + u' ' + one.query).toStdString();
        ASSERT_FALSE(found.isEmpty()) << what;
        // Position counts here: the best match must come first, while the member below may stand
        // anywhere in the result.
        EXPECT_EQ(found.first()->text, one.first) << what;
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const CatalogEmoji *e) { return e->text == one.member; }))
            << what;
    }
    const EmojiNames &english = EmojiNames::installed(QStringLiteral("en"));
    // A query of blanks finds nothing, rather than matching every name as an empty text would.
    EXPECT_TRUE(english.search(EmojiCatalog::installed(), QStringLiteral("  ")).isEmpty());
    EXPECT_TRUE(english.search(EmojiCatalog::installed(), QStringLiteral("qqzzxx")).isEmpty());
}

TEST(EmojiRecentsTest, KeepsTheLatestFirstAcrossStarts) {
    QTemporaryDir folder;
    // The folder "sub" does not exist yet, so saving has to create it.
    const QString path = folder.filePath(QStringLiteral("sub/recent.json"));
    {
        // The inner block destroys this object before the next one reads the file, as between two
        // starts of the application.
        EmojiRecents recents(path);
        EXPECT_TRUE(recents.list().isEmpty());
        // Thirty different emoji, U+1F600 to U+1F61D, enough to fill the list to its limit.
        for (int i = 0; i < 30; ++i)
            recents.use(QString::fromUcs4(std::array<char32_t, 1>{char32_t(0x1F600 + i)}.data(), 1));
        // 😃 is U+1F603, already used at i = 3. Using it again must put it in front without leaving
        // a second copy.
        recents.use(QStringLiteral("😃"));
        EXPECT_EQ(recents.list().size(), EmojiRecents::limit);
        EXPECT_EQ(recents.list().first(), QStringLiteral("😃"));
        EXPECT_EQ(recents.list().count(QStringLiteral("😃")), 1);
    }
    const EmojiRecents again(path);
    EXPECT_EQ(again.list().size(), EmojiRecents::limit);
    EXPECT_EQ(again.list().first(), QStringLiteral("😃"));
    // U+1F61D, the last one of the loop, was pushed to second place by 😃, so the order survived
    // the file as well.
    EXPECT_EQ(again.list()[1], QString::fromUcs4(std::array<char32_t, 1>{char32_t(0x1F600 + 29)}.data(), 1));

    // A damaged file is an empty list, replaced at the next use.
    QFile damaged(path);
    // Opening for writing empties the file, so nothing of the valid list remains behind the broken
    // text.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{not json");
    // Closing writes the buffered bytes out before the next object reads the file.
    damaged.close();
    EmojiRecents fresh(path);
    EXPECT_TRUE(fresh.list().isEmpty());
    fresh.use(QStringLiteral("👍"));
    // A new object reads the file while fresh still lives, so use() itself must have saved, not
    // the destructor.
    EXPECT_EQ(EmojiRecents(path).list(), QStringList{QStringLiteral("👍")});
}

}  // namespace
