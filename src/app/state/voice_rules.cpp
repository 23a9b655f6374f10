/*
 * Pure functions with no shared state: times are whole milliseconds, and out-of-range input is
 * clamped or gets a fallback.
 */
#include "state/voice_rules.h"

#include <algorithm>
#include <cmath>

namespace voice {

qint64 totalMs(qint64 attachmentMs, std::optional<qint64> reportedMs, qint64 positionMs) {
    qint64 total = attachmentMs > 0 ? attachmentMs : reportedMs.value_or(0);
    // Once playback passes the stated length the total grows with it, so the position never
    // exceeds the total.
    return std::max(total, positionMs);
}

double progress(qint64 positionMs, qint64 totalMs) {
    if (totalMs <= 0)
        return 0;
    return double(std::clamp<qint64>(positionMs, 0, totalMs)) / double(totalMs);
}

std::optional<qint64> seekAt(double x, double width, qint64 totalMs) {
    if (totalMs <= 0 || width <= 0)
        return std::nullopt;
    // A drag beyond either edge lands on the start or the end. At x 150 of width 200, a total of
    // 8000 ms gives 6000.
    const double fraction = std::clamp(x / width, 0.0, 1.0);
    return qint64(std::llround(double(totalMs) * fraction));
}

double nextRate(double rate) {
    // Exact comparison works because 1, 1.5 and 2 have exact binary forms.
    if (rate == 1.0)
        return 1.5;
    if (rate == 1.5)
        return 2.0;
    return 1.0;
}

QString rateLabel(double rate, const QString &language) {
    QString number = rate == std::floor(rate) ? QString::number(qint64(rate)) : QString::number(rate);
    if (language != QLatin1String("en"))
        number.replace(u'.', u',');
    return number + QStringLiteral("×");
}

QString timeText(qint64 ms) {
    // Partial seconds are cut off, and negative times show as 0:00: 3725000 ms gives 62:05.
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString fileExtension(const QString &mime) {
    if (mime == QLatin1String("audio/webm"))
        return QStringLiteral("webm");
    if (mime == QLatin1String("audio/ogg"))
        return QStringLiteral("ogg");
    if (mime == QLatin1String("audio/mpeg"))
        return QStringLiteral("mp3");
    return QStringLiteral("m4a");
}

} // namespace voice
