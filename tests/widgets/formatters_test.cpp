/*
 * Checks the text that sizes, dates and times turn into, with expected strings written out for
 * French, English, German and Italian. Dates are built in named zones and "now" is passed in, so
 * the results depend on neither the machine's clock nor, except where a test sets it, its zone.
 * Translated words such as "today" are fetched through l10n::tr, so those cases pin which text is
 * chosen and not its wording.
 */
#include "widgets/formatters.h"

#include "l10n/l10n.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

QLocale lang(const char *code) { return QLocale(QString::fromLatin1(code)); }

// The zone is explicit because a QDateTime without one would take the zone of the machine that
// runs the test.
QDateTime at(int y, int m, int d, int h, int min, const char *zone = "Europe/Paris") {
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone(zone));
}

// The process's local zone set for one test, then put back.
class LocalZone {
public:
    // Both members are read before qputenv replaces the value. _wasSet is needed because qgetenv
    // gives an empty array for an unset variable as well as for an empty one.
    explicit LocalZone(const char *zone) : _previous(qgetenv("TZ")), _wasSet(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it has worked out, so it must read TZ again after the
        // change.
        tzset();
    }
    ~LocalZone() {
        if (_wasSet)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        // Being in a destructor, this also runs when an ASSERT leaves the test early, so the next
        // tests do not inherit the zone.
        tzset();
    }

private:
    QByteArray _previous;
    bool _wasSet;
};

} // namespace

TEST(FormatSize, UnitsDecimalsAndRoundingPerLanguage) {
    struct Case {
        const char *language;
        qint64 bytes;
        const char *text;
    };
    // The unit is picked before rounding: 1048575 bytes are 1023.999 KB and read "1024 KB", not "1
    // MB". Kilobytes have no decimals (1536 is 1.5 KB, shown as 2), while larger units have one,
    // dropped when it is zero: 1310720 is 1.25 MB, shown as 1.3, and 1048576 is "1 MB".
    const Case cases[] = {
        {"en", 0, "0 B"},           {"en", 1023, "1023 B"},       {"en", 1024, "1 KB"},
        {"en", 1536, "2 KB"},       {"en", 1048575, "1024 KB"},   {"en", 1048576, "1 MB"},
        {"en", 1310720, "1.3 MB"},  {"en", 1572864, "1.5 MB"},    {"de", 1572864, "1,5 MB"},
        {"it", 1572864, "1,5 MB"},  {"fr", 512, "512 o"},         {"fr", 1363149, "1,3 Mo"},
        {"fr", 1073741824, "1 Go"}, {"en", 2684354560, "2.5 GB"}, {"fr", 2048, "2 Ko"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatSize(lang(c.language), c.bytes), QString::fromUtf8(c.text)) << c.language << " " << c.bytes;
}

TEST(Formatters, LocalePatternsInTheFourLanguages) {
    const QDateTime time = at(2026, 3, 5, 14, 30);
    struct Case {
        const char *language;
        const char *time;
        const char *weekday;
        const char *numeric;
        const char *full;
    };
    // A skeleton names the fields and the locale supplies their order, separators and padding. The
    // time is 24-hour in English as well, where the locale's own short form would be 2:30 PM.
    const Case cases[] = {
        {"fr", "14:30", "jeu.", "05/03/2026", "jeudi 5 mars 2026"},
        {"en", "14:30", "Thu", "3/5/2026", "Thursday, March 5, 2026"},
        {"de", "14:30", "Do", "5.3.2026", "Donnerstag, 5. März 2026"},
        {"it", "14:30", "gio", "5/3/2026", "giovedì 5 marzo 2026"},
    };
    for (const Case &c : cases) {
        const QLocale locale = lang(c.language);
        EXPECT_EQ(formatTime(locale, time), QString::fromUtf8(c.time)) << c.language;
        EXPECT_EQ(formatSkeleton(locale, time, "E"), QString::fromUtf8(c.weekday)) << c.language;
        EXPECT_EQ(formatSkeleton(locale, time, "yMd"), QString::fromUtf8(c.numeric)) << c.language;
        EXPECT_EQ(formatSkeleton(locale, time, "yMMMMEEEEd"), QString::fromUtf8(c.full)) << c.language;
        // Takes no locale: the same dotted, zero-padded form is expected on each round of the
        // loop.
        EXPECT_EQ(numericDate(time), "05.03.2026");
    }
}

TEST(Formatters, TimesShowInTheirOwnZone) {
    const QDateTime utc(QDate(2026, 3, 5), QTime(23, 15), QTimeZone::utc());
    EXPECT_EQ(formatTime(lang("en"), utc), "23:15");
    // Tokyo is nine hours ahead, so 23:15 becomes 08:15 on the 6th.
    EXPECT_EQ(formatTime(lang("en"), utc.toTimeZone(QTimeZone("Asia/Tokyo"))), "08:15");
    EXPECT_EQ(numericDate(utc.toTimeZone(QTimeZone("Asia/Tokyo"))), "06.03.2026");
}

// The records hold the service's dates in UTC; the person reads them in local time.
TEST(Formatters, DatesHeldInUtcShowInLocalTime) {
    const LocalZone tokyo("Asia/Tokyo");
    // The time spec Qt::UTC marks a date to be read in local time, whereas the test above expects
    // one built with QTimeZone::utc() to keep its 23:15.
    const QDateTime held = QDateTime::fromMSecsSinceEpoch(
        QDateTime(QDate(2026, 3, 5), QTime(23, 15), QTimeZone::utc()).toMSecsSinceEpoch(), Qt::UTC);
    ASSERT_EQ(held.timeSpec(), Qt::UTC);
    // This is 09:15 on the 6th in Tokyo but 00:15 on the 6th in UTC, so a comparison of UTC dates
    // would put the held date on the day before.
    const QDateTime now = held.toLocalTime().addSecs(3600);
    EXPECT_EQ(formatTime(lang("en"), held), "08:15");
    EXPECT_EQ(numericDate(held), "06.03.2026");
    EXPECT_EQ(formatSkeleton(lang("de"), held, "yMd"), "6.3.2026");
    // Already the 6th in Tokyo, as "now" is: today, not yesterday.
    EXPECT_EQ(formatShort(lang("en"), held, now), "08:15");
    EXPECT_EQ(formatDay(lang("fr"), held, now), l10n::tr(lang("fr"), "today"));
}

TEST(FormatShort, ComparesCalendarDays) {
    const QLocale en = lang("en");
    const QDateTime now = at(2026, 3, 12, 0, 10);
    EXPECT_EQ(formatShort(en, at(2026, 3, 12, 0, 5), now), "00:05");
    // A few minutes across midnight are "yesterday".
    EXPECT_EQ(formatShort(en, at(2026, 3, 11, 23, 55), now), l10n::tr(en, "yesterday"));
    // Six days back is the furthest that reads as a weekday. At seven days the name would be that
    // of today, a Thursday, so the next case expects the date.
    EXPECT_EQ(formatShort(en, at(2026, 3, 6, 9, 0), now), "Fri");
    EXPECT_EQ(formatShort(en, at(2026, 3, 5, 9, 0), now), "3/5/2026");
    // A later day reads as its weekday.
    EXPECT_EQ(formatShort(en, at(2026, 3, 13, 9, 0), now), "Fri");
    // The day is counted in "now"'s zone: 23:30 in New York is already the 12th in Paris.
    EXPECT_EQ(formatShort(en, QDateTime(QDate(2026, 3, 11), QTime(19, 30), QTimeZone("America/New_York")), now),
              "19:30");
}

TEST(FormatRelative, MinutesHoursThenDateAndTime) {
    const QLocale fr = lang("fr");
    const QDateTime now = at(2026, 3, 12, 15, 0);
    const auto ago = [&](const char *t) { return l10n::tr(fr, "time_ago", {{"t", QString::fromLatin1(t)}}); };
    EXPECT_EQ(formatRelative(fr, now.addSecs(-30), now), l10n::tr(fr, "just_now"));
    // A time two minutes ahead of "now" is not shown as negative.
    EXPECT_EQ(formatRelative(fr, now.addSecs(120), now), l10n::tr(fr, "just_now"));
    EXPECT_EQ(formatRelative(fr, now.addSecs(-59 * 60), now), ago("59 min"));
    EXPECT_EQ(formatRelative(fr, now.addSecs(-60 * 60), now), ago("1 h"));
    // Hours are cut, not rounded: 23 h 59 min stays "23 h", and a full 24 hours moves on to the
    // day and time.
    EXPECT_EQ(formatRelative(fr, now.addSecs(-(23 * 60 + 59) * 60), now), ago("23 h"));
    EXPECT_EQ(formatRelative(fr, now.addSecs(-24 * 3600), now), l10n::tr(fr, "yesterday") + " 15:00");
}

TEST(FormatDayAndSentWhen, TodayYesterdayElseADate) {
    const QLocale de = lang("de");
    const QDateTime now = at(2026, 3, 12, 8, 0);
    EXPECT_EQ(formatDay(de, at(2026, 3, 12, 7, 0), now), l10n::tr(de, "today"));
    EXPECT_EQ(formatDay(de, at(2026, 3, 11, 7, 0), now), l10n::tr(de, "yesterday"));
    EXPECT_EQ(formatDay(de, at(2026, 3, 5, 7, 0), now), QString::fromUtf8("Donnerstag, 5. März 2026"));
    // Only the text for today is given a time and only the older one a date; the one for yesterday
    // takes neither.
    EXPECT_EQ(sentWhen(de, at(2026, 3, 12, 7, 5), now), l10n::tr(de, "request_sent_at", {{"time", "07:05"}}));
    EXPECT_EQ(sentWhen(de, at(2026, 3, 11, 7, 5), now), l10n::tr(de, "request_sent_yesterday"));
    EXPECT_EQ(sentWhen(de, at(2026, 3, 5, 7, 5), now), l10n::tr(de, "request_sent_on", {{"date", "5.3.2026"}}));
}
