/*
 * Turns dates and byte counts into text for a locale. Most date functions choose a form by age and
 * end in formatSkeleton(), which asks ICU for the language's pattern and formats in the time's
 * shown zone. Day-based choices compare calendar dates, not elapsed hours, and take "now" as an
 * argument, so the result doesn't depend on a hidden clock.
 */
#include "widgets/formatters.h"

#include "l10n/l10n.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QHash>

#include <cmath>
#include <memory>
#include <optional>

namespace {

QString fromIcu(const icu::UnicodeString &text) {
    // ICU's buffer needn't end in a null, so the length goes with it; the QString makes its own
    // copy.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}
icu::UnicodeString toIcu(const QString &text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), static_cast<int32_t>(text.size()));
}

// The records hold the service's dates in UTC: those show in local time,
// a date of a chosen zone in that zone.
QDateTime shownTime(const QDateTime &time) { return time.timeSpec() == Qt::UTC ? time.toLocalTime() : time; }

// Calendar days from the time's date to today's date, both in "now"'s zone.
qint64 dayDifference(const QDateTime &time, const QDateTime &now) {
    // Dates are compared, not hours: 23:50 against 00:10 the next day gives 1, though only 20
    // minutes lie between. A later date gives a negative number.
    return time.toTimeZone(now.timeZone()).date().daysTo(now.date());
}

// One decimal, a trailing ".0" dropped, halves rounded upwards.
QString oneDecimal(double value) {
    // 1.25 becomes floor(13.0) / 10 = 1.3, and 1.04 becomes floor(10.9) / 10 = 1.0, shown as "1".
    const double rounded = std::floor(value * 10.0 + 0.5) / 10.0;
    QString text = QString::number(rounded, 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text;
}

} // namespace

// The best pattern of a skeleton in a language. Making ICU's pattern
// generator costs about a millisecond, so each answer is kept: a list of
// thousands of dates asks for the same few.
static std::optional<icu::UnicodeString> bestPattern(const QString &language, const QString &skeleton) {
    static QHash<QString, icu::UnicodeString> known;
    // Both parts belong in the key, since the same skeleton gives different patterns in different
    // languages.
    const QString key = language + QLatin1Char('|') + skeleton;
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    const icu::Locale icuLocale(language.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    // Failures return before the insert, so they aren't remembered and the next call tries again.
    if (U_FAILURE(status))
        return std::nullopt;
    // A skeleton names only the fields wanted; their order and separators come from the language.
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return std::nullopt;
    known.insert(key, pattern);
    return pattern;
}

QString formatSkeleton(const QLocale &locale, const QDateTime &when, const QString &skeleton) {
    const QDateTime time = shownTime(when);
    const QString language = l10n::languageOf(locale);
    const std::optional<icu::UnicodeString> pattern = bestPattern(language, skeleton);
    // When ICU fails, the date is still shown, in ISO form and in the same zone.
    if (!pattern)
        return time.toString(Qt::ISODate);
    const icu::Locale icuLocale(language.toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(*pattern, icuLocale, status);
    if (U_FAILURE(status))
        return time.toString(Qt::ISODate);
    const QByteArray zoneId = time.timeZone().id();
    // The formatter takes ownership of the zone. Without it ICU would use its default zone, and a
    // date of a chosen zone would show the wrong hour.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString out;
    format.format(static_cast<UDate>(time.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString formatSize(const QLocale &locale, qint64 bytes) {
    const bool french = l10n::languageOf(locale) == QLatin1String("fr");
    QString figure;
    QString unit;
    if (bytes < 1024) {
        figure = QString::number(bytes);
        unit = french ? QStringLiteral("o") : QStringLiteral("B");
    } else if (bytes < 1048576) {
        // Kilobytes are rounded to whole numbers, halves upwards: 1536 bytes are 1.5 and show as
        // 2. The unit is chosen before rounding, so 1048575 bytes show as 1024 KB.
        figure = QString::number(static_cast<qint64>(std::floor(bytes / 1024.0 + 0.5)));
        unit = french ? QStringLiteral("Ko") : QStringLiteral("KB");
    } else if (bytes < 1073741824) {
        figure = oneDecimal(bytes / 1048576.0);
        unit = french ? QStringLiteral("Mo") : QStringLiteral("MB");
    } else {
        figure = oneDecimal(bytes / 1073741824.0);
        unit = french ? QStringLiteral("Go") : QStringLiteral("GB");
    }
    // Languages other than English get a decimal comma: 1.5 becomes 1,5. Whole figures have no
    // point and stay as they are.
    if (l10n::languageOf(locale) != QLatin1String("en"))
        figure.replace(QLatin1Char('.'), QLatin1Char(','));
    return figure + QLatin1Char(' ') + unit;
}

QString formatTime(const QLocale &locale, const QDateTime &time) { return formatSkeleton(locale, time, QStringLiteral("Hm")); }

QString formatShort(const QLocale &locale, const QDateTime &time, const QDateTime &now) {
    const qint64 d = dayDifference(time, now);
    if (d == 0)
        return formatTime(locale, time);
    if (d == 1)
        return l10n::tr(locale, QStringLiteral("yesterday"));
    // Today and yesterday are already handled, so a past date here is 2 to 6 days old and its
    // weekday is unambiguous. From 7 days on the weekday would repeat, so the full date is used.
    if (d < 7)
        return formatSkeleton(locale, time, QStringLiteral("E"));
    return formatSkeleton(locale, time, QStringLiteral("yMd"));
}

QString formatRelative(const QLocale &locale, const QDateTime &time, const QDateTime &now) {
    // Whole minutes, the rest dropped: 90 seconds give 1. A time ahead of "now" gives zero or less
    // and reads as just now.
    const qint64 minutes = time.secsTo(now) / 60;
    if (minutes < 1)
        return l10n::tr(locale, QStringLiteral("just_now"));
    if (minutes < 60)
        return l10n::tr(locale, QStringLiteral("time_ago"), {{QStringLiteral("t"), QString::number(minutes) + QStringLiteral(" min")}});
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return l10n::tr(locale, QStringLiteral("time_ago"), {{QStringLiteral("t"), QString::number(hours) + QStringLiteral(" h")}});
    // Seen from noon, a time 30 hours back is 06:00 the day before, so it shows as yesterday
    // followed by the time.
    return formatShort(locale, time, now) + QLatin1Char(' ') + formatTime(locale, time);
}

QString formatDay(const QLocale &locale, const QDateTime &time, const QDateTime &now) {
    const qint64 d = dayDifference(time, now);
    if (d == 0)
        return l10n::tr(locale, QStringLiteral("today"));
    if (d == 1)
        return l10n::tr(locale, QStringLiteral("yesterday"));
    return formatSkeleton(locale, time, QStringLiteral("yMMMMEEEEd"));
}

// The pattern is fixed and takes no locale, so the result is the same in every language; the date
// is still that of the shown zone.
QString numericDate(const QDateTime &time) { return shownTime(time).date().toString(QStringLiteral("dd.MM.yyyy")); }

QString sentWhen(const QLocale &locale, const QDateTime &time, const QDateTime &now) {
    // The sentence follows the calendar day: today gives the time, yesterday needs no value, and
    // other days give the numeric date.
    const qint64 d = dayDifference(time, now);
    if (d == 0)
        return l10n::tr(locale, QStringLiteral("request_sent_at"), {{QStringLiteral("time"), formatTime(locale, time)}});
    if (d == 1)
        return l10n::tr(locale, QStringLiteral("request_sent_yesterday"));
    return l10n::tr(locale, QStringLiteral("request_sent_on"),
                    {{QStringLiteral("date"), formatSkeleton(locale, time, QStringLiteral("yMd"))}});
}
