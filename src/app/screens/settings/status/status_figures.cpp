/*
 * Turns raw measurements and status texts into the figures and colours that the status widgets
 * show. The functions keep no state and depend on their arguments alone, with the theme passed in
 * where a colour needs it.
 */
#include "screens/settings/status/status_figures.h"

#include "toolkit/color/hct.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <algorithm>
#include <cmath>

std::optional<int> medianOf(const QList<int> &samples) {
    if (samples.isEmpty())
        return std::nullopt;
    QList<int> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype middle = sorted.size() / 2;
    if (sorted.size() % 2 == 1)
        return sorted.at(middle);
    // The sum is taken in double so that two large values can't overflow an int. Samples 10 and 13
    // give 11.5, hence 12.
    return static_cast<int>(std::lround((static_cast<double>(sorted.at(middle - 1)) + sorted.at(middle)) / 2.0));
}

// Each limit belongs to the slower verdict: 149 is excellent, 150 is good and 400 is slow.
std::optional<LatencyQuality> qualityOf(std::optional<int> median) {
    if (!median)
        return std::nullopt;
    if (*median < 150)
        return LatencyQuality{QStringLiteral("svc_quality_excellent"), false};
    if (*median < 400)
        return LatencyQuality{QStringLiteral("svc_quality_good"), false};
    return LatencyQuality{QStringLiteral("svc_quality_slow"), true};
}

QColor statusAmber(const toolkit::Theme &theme) { return QColor::fromRgba(theme.dark() ? 0xFFFFB74D : 0xFFB26A00); }

QColor statusColor(const QString &status, const toolkit::Theme &theme) {
    if (status == QLatin1String("ok"))
        return e2eeGreen(theme);
    if (status == QLatin1String("warn") || status == QLatin1String("degraded"))
        return statusAmber(theme);
    return theme.color(toolkit::ColorRole::error);
}

QColor legibleOn(const QColor &ink, const QColor &fill, double ratio) {
    using namespace toolkit::color;
    const double fillTone = lstarFromArgb(fill.rgba());
    QColor legible = ink;
    // Each step moves the lightness by a tenth; a few dozen reach black or white.
    for (int step = 0; step < 40; ++step) {
        // The test comes before the change, so ink that already has enough contrast is returned
        // untouched. The step limit ends the loop even for a ratio that can't be reached.
        if (ratioOfTones(lstarFromArgb(legible.rgba()), fillTone) >= ratio)
            break;
        legible = fillTone > 50 ? legible.darker(110) : legible.lighter(110);
    }
    return legible;
}
