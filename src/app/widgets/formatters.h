#pragma once

#include "api/clock.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// Short texts of sizes and times for the lists. Each takes the view's locale
// (whose language is the interface language) and, where "now" matters, the
// current time; a time shows in its own zone, and one held in UTC in local time.

// 1024-based; French units o, Ko, Mo, Go; a decimal comma except in English.
QString formatSize(const QLocale &locale, qint64 bytes);
// The time of day, hours and minutes in 24 hours, in the locale's pattern.
QString formatTime(const QLocale &locale, const QDateTime &time);
// The time today, "yesterday", a weekday within the week, else the numeric date.
QString formatShort(const QLocale &locale, const QDateTime &time, const QDateTime &now = Clock::system().now());
// "just now", minutes or hours ago, else the short date and the time.
QString formatRelative(const QLocale &locale, const QDateTime &time, const QDateTime &now = Clock::system().now());
// "today", "yesterday", else the full date with weekday and month name.
QString formatDay(const QLocale &locale, const QDateTime &time, const QDateTime &now = Clock::system().now());
// dd.MM.yyyy in every language.
QString numericDate(const QDateTime &time);
// When a contact request or invitation was sent.
QString sentWhen(const QLocale &locale, const QDateTime &time, const QDateTime &now = Clock::system().now());

// The date and time in the locale's best pattern for an ICU skeleton such as "yMd".
QString formatSkeleton(const QLocale &locale, const QDateTime &time, const QString &skeleton);
