#pragma once

#include <QRgb>
#include <QString>

#include <optional>

// The accent colours the theme can be built from, in the order the appearance
// settings list them; stored by name.
enum class AccentColor { blue, red, fuchsia, salmon, green, pine };

QString accentName(AccentColor accent);
std::optional<AccentColor> accentFromName(const std::optional<QString> &name);
// The seed colour of the theme.
QRgb accentSeed(AccentColor accent);
// The translation key of the colour's label.
QString accentLabelKey(AccentColor accent);
