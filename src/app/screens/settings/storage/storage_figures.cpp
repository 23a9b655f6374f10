/*
 * Turns byte counts and account settings into the words, percentages and bar widths that the
 * storage views show. The functions keep no state beyond constant tables, so each result follows
 * from the arguments and the translations alone. Amounts pass through two paths: formatSpace() for
 * the service, formatSize() for the cache limit. spaceFraction() yields the fill level from which
 * spaceNoteKey() picks a note.
 */
#include "screens/settings/storage/storage_figures.h"

#include "api/my_storage.h"
#include "l10n/l10n.h"
#include "storage/local_db.h"
#include "widgets/formatters.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSegmentMinimum = 3;

// Two decimals below 10, else one; no trailing zeros or point.
QString spaceNumber(double value) {
    // Anchored at the end and stopped by the point, so zeros of the whole part survive: 100.0
    // becomes 100, and 1.50 becomes 1.5.
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    QString text = QString::number(value, 'f', value < 10 ? 2 : 1);
    text.remove(trailing);
    return text;
}

} // namespace

QString formatSpace(const QLocale &locale, qint64 bytes) {
    if (bytes < 0)
        return l10n::tr(locale, QStringLiteral("space_unlimited"));
    const QString language = l10n::languageOf(locale);
    const bool french = language == QLatin1String("fr");
    const auto unit = [french](const char *plain, const char *inFrench) {
        return QString::fromLatin1(french ? inFrench : plain);
    };
    if (bytes < 1000)
        return QString::number(bytes) + QLatin1Char(' ') + unit("B", "o");
    // Whole kilobytes, rounded half up in integers: 1,499 bytes give 1 and 1,500 give 2.
    if (bytes < 1000000)
        return QString::number((bytes + 500) / 1000) + QLatin1Char(' ') + unit("KB", "Ko");
    QString figure;
    QString name;
    if (bytes < 1000000000LL) {
        figure = spaceNumber(bytes / 1e6);
        name = unit("MB", "Mo");
    } else if (bytes < 1000000000000LL) {
        figure = spaceNumber(bytes / 1e9);
        name = unit("GB", "Go");
    } else {
        figure = spaceNumber(bytes / 1e12);
        name = unit("TB", "To");
    }
    // QString::number() writes a point in any locale, so the comma is put in afterwards: 1,250,000
    // bytes read 1.25 MB in English and 1,25 Mo in French.
    if (language != QLatin1String("en"))
        figure.replace(QLatin1Char('.'), QLatin1Char(','));
    return figure + QLatin1Char(' ') + name;
}

QList<double> usageBarWidths(const QList<double> &values, double total, double width) {
    QList<double> widths(values.size(), 0.0);
    if (total <= 0 || width <= 0)
        return widths;
    double sum = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A value of 0 or less keeps width 0, and one above the total is held to the full width
        // before the minimum applies.
        if (values.at(i) > 0)
            widths[i] = std::max(std::clamp(values.at(i) / total, 0.0, 1.0) * width, kSegmentMinimum);
        sum += widths.at(i);
    }
    if (sum <= width)
        return widths;
    // What the minimums added beyond the width is taken from the segments above the minimum, each
    // in proportion to its surplus. Values 98, 1 and 1 of 100 across 100 start as 98, 3 and 3; the
    // excess of 4 comes off the first, which ends at 94.
    const double excess = sum - width;
    double slack = 0;
    for (const double w : widths)
        slack += w > kSegmentMinimum ? w - kSegmentMinimum : 0;
    for (double &w : widths) {
        if (excess <= slack) {
            if (w > kSegmentMinimum)
                w -= (w - kSegmentMinimum) * excess / slack;
        } else {
            // Too little surplus to give: all shrink alike, below the minimum if need be. Four
            // segments of 3 across 10 become 2.5 each.
            w = w * width / sum;
        }
    }
    return widths;
}

const QStringList &storageKinds() {
    static const QStringList kinds{QStringLiteral("video"), QStringLiteral("photo"), QStringLiteral("audio"),
                                   QStringLiteral("document")};
    return kinds;
}

QString kindPluralKey(const QString &kind) { return QStringLiteral("storage_") + kind + QLatin1Char('s'); }

QString kindIcon(const QString &category) {
    if (category == QLatin1String("video"))
        return QStringLiteral("videocam");
    if (category == QLatin1String("photo"))
        return QStringLiteral("photo");
    if (category == QLatin1String("audio"))
        return QStringLiteral("mic");
    if (category == QLatin1String("document"))
        return QStringLiteral("description");
    return QStringLiteral("insert_drive_file");
}

QString kindNames(const QString &language, const QStringList &kinds) {
    QStringList labels;
    // Walking the fixed list instead of the argument sets the order, drops unknown kinds and names
    // a repeated kind once.
    for (const QString &kind : storageKinds()) {
        if (!kinds.contains(kind))
            continue;
        QString label = l10n::trLang(language, kindPluralKey(kind));
        if (!labels.isEmpty() && language != QLatin1String("de"))
            label = label.toLower();
        labels.append(label);
    }
    return labels.join(QStringLiteral(", "));
}

QString cleanKindsLabel(const QString &language, const MyStorage &storage) {
    // Cleaning that is on but has no kinds chosen reads as off too.
    if (storage.autoClean && !storage.autoCleanKinds.isEmpty())
        return kindNames(language, storage.autoCleanKinds);
    return l10n::trLang(language, QStringLiteral("auto_clean_off"));
}

double spaceFraction(const MyStorage &storage) {
    // Not capped: usage above the quota gives more than 1.
    if (storage.quotaBytes > 0)
        return static_cast<double>(storage.usedBytes) / static_cast<double>(storage.quotaBytes);
    return storage.quotaBytes == 0 ? 1.0 : 0.0;
}

QString spaceNoteKey(double fraction) {
    // Both bounds belong to the fuller note: 800 of 1,000 already counts as nearly full.
    if (fraction >= 1.0)
        return QStringLiteral("my_space_full");
    if (fraction >= 0.8)
        return QStringLiteral("my_space_nearly");
    return QStringLiteral("my_space_note");
}

QString cachePercentText(qint64 used, qint64 limit) {
    if (limit == LocalDb::unlimited || limit <= 0)
        return {};
    const double percent = static_cast<double>(used) * 100.0 / static_cast<double>(limit);
    // A trace of usage must not read as 0 %: 5 of 1,000 gives "< 1 %", nothing used gives "0 %",
    // and 15 of 1,000 rounds up to "2 %".
    if (percent > 0 && percent < 1)
        return QStringLiteral("< 1 %");
    return QString::number(static_cast<qint64>(std::floor(percent + 0.5))) + QStringLiteral(" %");
}

QString cacheLimitLabel(const QLocale &locale, qint64 limit) {
    if (limit == LocalDb::unlimited)
        return l10n::tr(locale, QStringLiteral("storage_unlimited"));
    return formatSize(locale, limit);
}

bool cleaningFallsShort(const MyStorage &storage) {
    if (storage.quotaBytes < 0)
        return false;
    // With a quota of 1,000 and 80 percent the target is 800. At 950 used and 100 cleanable, 850
    // would remain, so the cleaning falls short; with 150 cleanable it would just reach the
    // target.
    const qint64 target = storage.quotaBytes * storage.targetPct / 100;
    return storage.usedBytes > target && storage.usedBytes - storage.cleanableBytes > target;
}
