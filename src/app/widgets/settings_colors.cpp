/*
 * Picks one role of the colour scheme by its brightness and mutes it, so that cards and the page
 * behind them stay distinct but quiet.
 */
#include "widgets/settings_colors.h"

using toolkit::ColorRole;

namespace {

QColor desaturated(QColor colour, float factor) {
    const QColor hsl = colour.toHsl();
    // A saturation of 0.5 with a factor of 0.4 becomes 0.2; hue, lightness and alpha stay.
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF() * factor, hsl.lightnessF(), hsl.alphaF());
}

QColor role(const toolkit::ColorScheme &scheme, ColorRole role) { return QColor::fromRgba(scheme[role]); }

} // namespace

QColor settingsCardColor(const toolkit::ColorScheme &scheme) {
    const ColorRole base = scheme.dark() ? ColorRole::surfaceContainer : ColorRole::surfaceContainerLowest;
    return desaturated(role(scheme, base), 0.4F);
}

QColor settingsBackground(const toolkit::ColorScheme &scheme) {
    const ColorRole base = scheme.dark() ? ColorRole::surface : ColorRole::surfaceContainer;
    return desaturated(role(scheme, base), 0.2F);
}
