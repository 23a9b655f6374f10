/*
 * Recognises seasonal greetings in several languages by local date and builds the reaction row for
 * the season. The season test comes first, then the narrower New Year dates, so fireworks take
 * precedence over snow. Callers pass local time, as no zone is converted here.
 */
#include "state/season.h"
#include "state/new_year.h"

#include <QRegularExpression>

namespace {
const QStringList seasonalReactions{QStringLiteral("🎄"), QStringLiteral("🎅"), QStringLiteral("❄️"),
                                    QStringLiteral("🎁")};
}  // namespace

bool isChristmasSeason(const QDateTime &localNow) {
    const QDate date = localNow.date();
    return date.month() == 12 || (date.month() == 1 && date.day() < 7);
}

bool isNewYear(const QDateTime &localNow) {
    const QDate date = localNow.date();
    return (date.month() == 12 && date.day() == 31) || (date.month() == 1 && date.day() == 1);
}

std::optional<SeasonEffect> greetingEffect(const QString &text, const QDateTime &localNow) {
    if (!isChristmasSeason(localNow))
        return std::nullopt;
    // Static, so compiled once. The Unicode option lets \s match a no-break space too.
    static const QRegularExpression newYear(
        QStringLiteral("bonne\\s+ann[ée]e|happy\\s+new\\s+year|frohes\\s+neues|gutes\\s+neues\\s+jahr|"
                       "buon\\s+anno|felice\\s+anno\\s+nuovo"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression christmas(
        QStringLiteral("joyeux\\s+no[eë]l|merry\\s+(christmas|xmas)|frohe\\s+weihnacht|fr[öo]hliche\\s+weihnacht|"
                       "buon\\s+natale"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // A text with both greetings gives fireworks on 31 December; on 25 December a New Year
    // greeting alone gives nothing.
    if (isNewYear(localNow) && newYear.match(text).hasMatch())
        return SeasonEffect::fireworks;
    if (christmas.match(text).hasMatch())
        return SeasonEffect::snow;
    return std::nullopt;
}

QStringList withSeasonalReactions(const QStringList &reactions) {
    QStringList result;
    // From 👍 🎄 😂 👏 this keeps 👍 and 😂; a shorter list may yield fewer than two.
    for (const QString &emoji : reactions) {
        if (result.size() == 2)
            break;
        if (!seasonalReactions.contains(emoji))
            result << emoji;
    }
    return result + seasonalReactions;
}
