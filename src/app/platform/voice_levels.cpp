/*
 * Turns measured sound levels into the numbers a wave drawing needs: levelOf scales one dBFS
 * sample, waveBars condenses a whole series into bars.
 */
#include "platform/voice_levels.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int barCount = 40;
constexpr int barTop = 31;
} // namespace

double levelOf(double dbfs) {
    if (!std::isfinite(dbfs))
        return 0;
    // -25 dBFS gives (-25 + 50) / 50 = 0.5.
    return std::clamp((dbfs + 50) / 50, 0.0, 1.0);
}

QList<int> waveBars(const QList<double> &levels) {
    const qsizetype n = levels.size();
    if (n == 0)
        return {};
    QList<double> means;
    for (qsizetype i = 0; i < barCount; ++i) {
        const qsizetype begin = i * n / barCount;
        qsizetype end = (i + 1) * n / barCount;
        // With 10 levels, bar 1 would run from 0 to 0; it takes level 0 again, which also avoids
        // dividing by zero.
        if (end <= begin)
            end = begin + 1;
        double sum = 0;
        for (qsizetype j = begin; j < end; ++j)
            sum += levels[j];
        means.append(sum / double(end - begin));
    }
    const double loudest = *std::max_element(means.cbegin(), means.cend());
    QList<int> bars(barCount, 0);
    if (loudest <= 0)
        return bars;
    // With a loudest mean of 0.5, a mean of 0.25 gives 15.5, rounded to 16.
    for (qsizetype i = 0; i < barCount; ++i)
        bars[i] = std::clamp(int(std::round(means[i] / loudest * barTop)), 0, barTop);
    return bars;
}
