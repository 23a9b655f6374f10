#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace seasonal {

// The colour with its opacity set, clamped to 0..1.
inline QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// The colour a part `at` of the way from `from` to `to`, each channel and the opacity rounded.
inline QColor lerp(QColor from, QColor to, double at) {
    const auto mix = [at](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * at)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()),
                  mix(from.alpha(), to.alpha()));
}

} // namespace seasonal
