#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The effect a greeting in a conversation sets off.
enum class SeasonEffect { snow, fireworks };

// December, or January before the 7th (local date).
bool isChristmasSeason(const QDateTime &localNow);

// Fireworks for a New Year greeting on 31 December or 1 January, snow for a
// Christmas greeting during the season, none otherwise.
std::optional<SeasonEffect> greetingEffect(const QString &text, const QDateTime &localNow);

// The first two reactions that are not seasonal, then the four seasonal ones.
QStringList withSeasonalReactions(const QStringList &reactions);
