#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

struct MyStorage;

// The texts and figures of the storage pages, apart from any widget.

// A storage amount of the service in decimal units (1 KB = 1,000 bytes):
// French unit names in French, a decimal comma except in English; a negative
// amount reads as unlimited.
QString formatSpace(const QLocale &locale, qint64 bytes);

// The widths of a stacked bar's segments, one per value in the same order:
// each value's share of `total` across `width`, every visible segment at
// least 3 wide, shrunk back to the width when the minimums overflow it.
QList<double> usageBarWidths(const QList<double> &values, double total, double width);

// The kinds of stored files, in the order they are always shown.
const QStringList &storageKinds();
// "storage_videos" and so on; the icon of a category ("draft" for unknown ones).
QString kindPluralKey(const QString &kind);
QString kindIcon(const QString &category);

// The plural labels of the kinds in the list, in the fixed order, joined with
// ", "; all but the first in lower case unless the language is German.
QString kindNames(const QString &language, const QStringList &kinds);
// The automatic cleaning in one line: its kinds when on, else "off".
QString cleanKindsLabel(const QString &language, const MyStorage &storage);

// How full the account's space is: used / quota, full at a quota of 0, empty
// when unlimited.
double spaceFraction(const MyStorage &storage);
// The note of a fill level.
QString spaceNoteKey(double fraction);

// Fill of the local store: the percent after the amount, empty when the
// limit is unlimited or not above 0 (nothing to divide by).
QString cachePercentText(qint64 used, qint64 limit);
// The cache limit's label: "unlimited" at 2^50, else the size in binary units.
QString cacheLimitLabel(const QLocale &locale, qint64 limit);

// Whether even deleting everything cleanable leaves the usage above the target.
bool cleaningFallsShort(const MyStorage &storage);
