/*
 * Derives a colour scheme from the accent's seed, then overrides some of its roles before wrapping
 * it in a theme. Salmon keeps the generated accent roles; other accents get the seed itself,
 * lightened for the primary role in the dark.
 */
#include "screens/root/build_theme.h"

#include <QColor>

using toolkit::ColorRole;
using toolkit::ColorScheme;
using toolkit::SchemeVariant;

namespace {

// `colour` moved `amount` of the way towards white.
QRgb towardsWhite(QRgb colour, double amount) {
    // At 0.35 a channel of 100 becomes 100 + 155 * 0.35 = 154.25, rounded to 154; 255 stays 255.
    const auto mix = [amount](int channel) { return qRound(channel + (255 - channel) * amount); };
    return qRgb(mix(qRed(colour)), mix(qGreen(colour)), mix(qBlue(colour)));
}

} // namespace

toolkit::Theme buildTheme(bool dark, AccentColor accent, bool reduceMotion) {
    const QRgb seed = accentSeed(accent);
    const bool salmon = accent == AccentColor::salmon;
    ColorScheme scheme = ColorScheme::fromSeed(seed, dark, salmon ? SchemeVariant::TonalSpot : SchemeVariant::Fidelity);
    if (!salmon) {
        scheme.set(ColorRole::primary, dark ? towardsWhite(seed, 0.35) : seed);
        scheme.set(ColorRole::onPrimary, dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        scheme.set(ColorRole::primaryContainer, seed);
        scheme.set(ColorRole::onPrimaryContainer, qRgb(255, 255, 255));
    }
    if (dark)
        scheme.set(ColorRole::onSurface, qRgb(255, 255, 255));
    return toolkit::Theme(scheme, reduceMotion);
}
