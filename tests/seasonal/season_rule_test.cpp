/*
 * Pins down the calendar and text rules of the season by tables of cases. Dates decide whether it
 * is the Christmas season or New Year, and a message's text together with its date decides which
 * effect it sets off. The last test covers how the seasonal emoji are merged into a list of
 * reactions.
 */
#include "state/new_year.h"
#include "state/season.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <optional>

namespace {

// Noon is the default, so cases that name just a day stay clear of midnight; cases about a
// boundary give the time down to the millisecond.
QDateTime at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

struct SeasonCase {
    const char *name;
    QDateTime when;
    bool christmas;
    bool newYear;
};

TEST(SeasonRule, SeasonAndNewYearDays) {
    // The season runs from 1 December 00:00 to the last millisecond of 6 January, across the
    // change of year. New Year covers 31 December and 1 January and lies inside the season, so
    // both flags are true on those days.
    const SeasonCase cases[] = {
        {"last minute of November", at(2026, 11, 30, 23, 59, 59, 999), false, false},
        {"first instant of December", at(2026, 12, 1, 0, 0), true, false},
        {"Christmas Day", at(2026, 12, 25), true, false},
        {"30 December", at(2026, 12, 30), true, false},
        {"New Year's Eve", at(2026, 12, 31, 23, 59), true, true},
        {"New Year's Day", at(2027, 1, 1, 0, 0), true, true},
        {"2 January", at(2027, 1, 2), true, false},
        {"last instant of 6 January", at(2027, 1, 6, 23, 59, 59, 999), true, false},
        {"7 January", at(2027, 1, 7, 0, 0), false, false},
        {"mid July", at(2026, 7, 15), false, false},
        {"1 February", at(2027, 2, 1), false, false},
    };
    for (const SeasonCase &c : cases) {
        EXPECT_EQ(isChristmasSeason(c.when), c.christmas) << c.name;
        EXPECT_EQ(isNewYear(c.when), c.newYear) << c.name;
    }
}

struct GreetingCase {
    const char *text;
    QDateTime when;
    std::optional<SeasonEffect> effect;
};

TEST(SeasonRule, GreetingEffects) {
    const QDateTime christmasEve = at(2026, 12, 24);
    const QDateTime christmasDay = at(2026, 12, 25);
    const QDateTime newYearsEve = at(2026, 12, 31);
    const QDateTime newYearsDay = at(2027, 1, 1);
    // Case, accents and the kind or number of blanks between words don't matter, but some blank
    // must be there: "joyeuxnoël" has no effect. A phrase may stand inside a longer text and run
    // on, as in "christmases". New Year phrases count on 31 December and 1 January alone. With
    // both greetings in one text, fireworks win on those days and snow on 25 December.
    const GreetingCase cases[] = {
        {"Joyeux Noël !", christmasEve, SeasonEffect::snow},
        {"JOYEUX NOËL", christmasEve, SeasonEffect::snow},
        {"JOYEUX NOEL", christmasEve, SeasonEffect::snow},
        {"merry  xmas", christmasEve, SeasonEffect::snow},
        {"merry\tchristmas\nto all", christmasEve, SeasonEffect::snow},
        {"joyeuxnoël", christmasEve, std::nullopt},
        {"Frohe Weihnachten", christmasEve, SeasonEffect::snow},
        {"Fröhliche Weihnachten", christmasEve, SeasonEffect::snow},
        {"FRÖHLICHE WEIHNACHTEN", christmasEve, SeasonEffect::snow},
        {"Buon Natale a tutti", christmasEve, SeasonEffect::snow},
        {"well, merry christmases", christmasEve, SeasonEffect::snow},
        {"Merry Christmas", at(2026, 7, 15), std::nullopt},
        {"Happy new year", newYearsEve, SeasonEffect::fireworks},
        {"Happy new year", newYearsDay, SeasonEffect::fireworks},
        {"Happy new year", at(2027, 1, 2), std::nullopt},
        {"Happy new year", at(2026, 12, 30), std::nullopt},
        {"Bonne année et joyeux Noël", newYearsDay, SeasonEffect::fireworks},
        {"Bonne année et joyeux Noël", christmasDay, SeasonEffect::snow},
        {"Joyeux Noël", newYearsEve, SeasonEffect::snow},
        {"Gutes neues Jahr", newYearsDay, SeasonEffect::fireworks},
        {"Frohes Neues!", newYearsDay, SeasonEffect::fireworks},
        {"Felice anno nuovo", newYearsEve, SeasonEffect::fireworks},
        {"Buon anno", newYearsEve, SeasonEffect::fireworks},
        {"BONNE ANNEE", newYearsEve, SeasonEffect::fireworks},
        {"see you next year", newYearsEve, std::nullopt},
        {"", christmasEve, std::nullopt},
    };
    for (const GreetingCase &c : cases)
        EXPECT_EQ(greetingEffect(QString::fromUtf8(c.text), c.when), c.effect)
            << c.text << " at " << c.when.toString(Qt::ISODate).toStdString();
}

TEST(SeasonRule, SeasonalReactionsTakeTheLastFourPlaces) {
    const QStringList seasonal{"🎄", "🎅", "❄️", "🎁"};
    struct ReactionCase {
        QStringList given;
        QStringList expected;
    };
    // Ordinary reactions keep their order and the seasonal four follow in fixed order, wherever
    // they stood before. The first case shows a limit of six places: without the tree three
    // ordinary entries remain, two fit, and the last one, "😂", is dropped.
    const ReactionCase cases[] = {
        {{"👍", "🎄", "❤️", "😂"}, {"👍", "❤️", "🎄", "🎅", "❄️", "🎁"}},
        {{}, seasonal},
        {seasonal, seasonal},
        {{"🎁", "🎅"}, seasonal},
        {{"😂"}, {"😂", "🎄", "🎅", "❄️", "🎁"}},
        // The snowflake without its variation selector is an ordinary entry.
        {{"\u2744", "👍"}, {"\u2744", "👍", "🎄", "🎅", "❄️", "🎁"}},
    };
    for (const ReactionCase &c : cases) {
        // The copy shows that the caller's list is left as it was.
        const QStringList before = c.given;
        EXPECT_EQ(withSeasonalReactions(c.given), c.expected) << c.given.join(' ').toStdString();
        EXPECT_EQ(c.given, before);
    }
    EXPECT_EQ(seasonal[2], QString::fromUtf8("\u2744\uFE0F"));
}

} // namespace
