#pragma once

#include <QString>

#include <optional>

// The arithmetic of a voice message's player: its total length, progress, seeking, speed and time text.
namespace voice {

// The attachment's length, else the one the player reported, else 0; never shorter than the position.
qint64 totalMs(qint64 attachmentMs, std::optional<qint64> reportedMs, qint64 positionMs);
// The position's share of the total, 0 to 1; 0 without a total.
double progress(qint64 positionMs, qint64 totalMs);
// The position for a point x on a waveform `width` wide; none without a total or a width.
std::optional<qint64> seekAt(double x, double width, qint64 totalMs);
// 1 becomes 1.5, 1.5 becomes 2, anything else 1.
double nextRate(double rate);
// "1×", "1.5×", "2×"; the decimal point is a comma in every language but English.
QString rateLabel(double rate, const QString &language);
// Minutes, a colon and two-digit seconds; minutes are not capped at 60.
QString timeText(qint64 ms);
// The file extension a recording of that type is played from.
QString fileExtension(const QString &mime);

} // namespace voice
