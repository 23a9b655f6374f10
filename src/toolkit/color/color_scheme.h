#pragma once

#include "hct.h"

#include <array>
#include <cstddef>

namespace toolkit {

// The colour roles of a generated scheme.
enum class ColorRole {
    primary, onPrimary, primaryContainer, onPrimaryContainer,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    error, onError, errorContainer, onErrorContainer,
    surface, onSurface, surfaceVariant, onSurfaceVariant,
    surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow,
    surfaceContainer, surfaceContainerHigh, surfaceContainerHighest,
    inverseSurface, inverseOnSurface, inversePrimary,
    outline, outlineVariant, shadow, scrim,
};
inline constexpr std::size_t kColorRoleCount = static_cast<std::size_t>(ColorRole::scrim) + 1;

// How the palettes follow from the seed: a calm palette of fixed chroma around
// the seed's hue, or palettes that keep the seed's own chroma (the seed itself
// becomes the primary container).
enum class SchemeVariant { TonalSpot, Fidelity };

// A colour scheme generated from one seed colour at the standard contrast
// level, by the published tonal-palette and dynamic-colour rules.
class ColorScheme {
public:
    static ColorScheme fromSeed(Argb seed, bool dark, SchemeVariant variant);

    Argb operator[](ColorRole role) const { return _colors[static_cast<std::size_t>(role)]; }
    void set(ColorRole role, Argb argb) { _colors[static_cast<std::size_t>(role)] = argb; }
    bool dark() const { return _dark; }

private:
    std::array<Argb, kColorRoleCount> _colors{};
    bool _dark = false;
};

} // namespace toolkit
