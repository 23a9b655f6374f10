#include "api/json.h"
#include "api/my_storage.h"
#include "screens/settings/storage/storage_figures.h"
#include "storage/local_db.h"

#include <gtest/gtest.h>

namespace {

QString space(const char *language, qint64 bytes) { return formatSpace(QLocale(QString::fromLatin1(language)), bytes); }

} // namespace

// Amounts of the service in decimal units: whole bytes and kilobytes, then two
// decimals below 10 and one above, trailing zeros dropped; French unit names,
// and a decimal comma in every language but English.
TEST(StorageFigures, FormatSpace) {
    const struct {
        const char *language;
        qint64 bytes;
        const char *expected;
    } cases[] = {
        {"en", 0, "0 B"},
        {"fr", 0, "0 o"},
        {"en", 999, "999 B"},
        {"en", 1000, "1 KB"},
        {"en", 1499, "1 KB"},
        {"en", 1500, "2 KB"},
        {"fr", 1500, "2 Ko"},
        {"en", 999999, "1000 KB"},
        {"en", 1000000, "1 MB"},
        {"en", 1500000, "1.5 MB"},
        {"fr", 1500000, "1,5 Mo"},
        {"de", 1500000, "1,5 MB"},
        {"it", 1500000, "1,5 MB"},
        {"en", 2000000, "2 MB"},
        {"en", 9999999, "10 MB"},
        {"en", 12345678, "12.3 MB"},
        {"en", 1234567890, "1.23 GB"},
        {"fr", 1234567890, "1,23 Go"},
        {"en", 1000000000000, "1 TB"},
        {"fr", 25000000000000, "25 To"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(space(c.language, c.bytes), QString::fromUtf8(c.expected)) << c.language << " " << c.bytes;
    EXPECT_NE(space("en", -1), QStringLiteral("-1 B"));
    EXPECT_FALSE(space("en", -1).isEmpty());
}

// Segments at their share, every visible one at least 3 wide, the overflow
// of the minimums taken from the wider ones, or all scaled down when the
// wider ones cannot give enough.
TEST(StorageFigures, UsageBarWidths) {
    const struct {
        QList<double> values;
        double total;
        double width;
        QList<double> expected;
    } cases[] = {
        {{1000, 1, 1}, 1002, 100, {94, 3, 3}},
        {{998, 1, 1}, 1000, 200, {194, 3, 3}},
        {{1, 1, 1, 1}, 4, 10, {2.5, 2.5, 2.5, 2.5}},
        {{50, 50, 0}, 200, 100, {25, 25, 0}},
        {{50, 50, 0}, 0, 100, {0, 0, 0}},
        {{50, 50, 0}, 200, 0, {0, 0, 0}},
        {{300, 0}, 100, 50, {50, 0}},
        {{}, 10, 10, {}},
    };
    for (const auto &c : cases) {
        const QList<double> widths = usageBarWidths(c.values, c.total, c.width);
        ASSERT_EQ(widths.size(), c.expected.size());
        for (qsizetype i = 0; i < widths.size(); ++i)
            EXPECT_NEAR(widths.at(i), c.expected.at(i), 1e-9) << "value " << i << " of " << c.values.size();
    }
}

// The local store's fill after its amount: none when unlimited or when the
// limit is 0 (nothing to divide by), "< 1 %" for a sliver, else rounded.
TEST(StorageFigures, CachePercent) {
    const struct {
        qint64 used;
        qint64 limit;
        const char *expected;
    } cases[] = {
        {0, 1000, "0 %"},
        {5, 1000, "< 1 %"},
        {995, 100000, "< 1 %"},
        {1490, 100000, "1 %"},
        {500, 1000, "50 %"},
        {1500, 1000, "150 %"},
        {123, LocalDb::unlimited, ""},
        {123, 0, ""},
        {0, 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cachePercentText(c.used, c.limit), QString::fromLatin1(c.expected)) << c.used << " / " << c.limit;
    EXPECT_EQ(cacheLimitLabel(QLocale(QStringLiteral("en")), 1073741824), QStringLiteral("1 GB"));
    EXPECT_NE(cacheLimitLabel(QLocale(QStringLiteral("en")), LocalDb::unlimited), QStringLiteral("1024.0 TB"));
}

// The kinds in their fixed order, all but the first in lower case except in German.
TEST(StorageFigures, KindNamesAndCleaningLabel) {
    const QStringList kinds{QStringLiteral("photo"), QStringLiteral("video")};
    const QString en = kindNames(QStringLiteral("en"), kinds);
    const QStringList parts = en.split(QStringLiteral(", "));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts.at(0).at(0).isUpper()) << en.toStdString();
    EXPECT_EQ(parts.at(1), parts.at(1).toLower()) << en.toStdString();
    const QStringList de = kindNames(QStringLiteral("de"), kinds).split(QStringLiteral(", "));
    ASSERT_EQ(de.size(), 2);
    EXPECT_TRUE(de.at(1).at(0).isUpper());

    MyStorage storage;
    storage.autoCleanKinds = kinds;
    const QString off = cleanKindsLabel(QStringLiteral("en"), storage);
    EXPECT_NE(off, en) << "listed kinds while cleaning is off read as off";
    storage.autoClean = true;
    EXPECT_EQ(cleanKindsLabel(QStringLiteral("en"), storage), en);
    storage.autoCleanKinds.clear();
    EXPECT_EQ(cleanKindsLabel(QStringLiteral("en"), storage), off);
}

// How full the space is, its note, and whether cleaning can reach its target.
TEST(StorageFigures, SpaceLevelAndCleaningShortfall) {
    const auto storage = [](qint64 used, qint64 quota, qint64 cleanable = 0) {
        MyStorage summary;
        summary.usedBytes = used;
        summary.quotaBytes = quota;
        summary.cleanableBytes = cleanable;
        return summary;
    };
    EXPECT_EQ(spaceFraction(storage(10, 0)), 1.0) << "a quota of 0 reads as full";
    EXPECT_EQ(spaceNoteKey(spaceFraction(storage(10, 0))), QStringLiteral("my_space_full"));
    EXPECT_EQ(spaceFraction(storage(10, -1)), 0.0);
    EXPECT_EQ(spaceNoteKey(spaceFraction(storage(10, -1))), QStringLiteral("my_space_note"));
    EXPECT_EQ(spaceNoteKey(spaceFraction(storage(85, 100))), QStringLiteral("my_space_nearly"));

    EXPECT_TRUE(cleaningFallsShort(storage(900000, 1000000, 50000)));
    EXPECT_FALSE(cleaningFallsShort(storage(900000, 1000000, 100000)));
    EXPECT_FALSE(cleaningFallsShort(storage(900000, -1, 0)));
}
