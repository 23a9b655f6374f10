/*
 * Maps each accent colour to its name, seed colour and label key through one table, so both name
 * directions agree.
 */
#include "state/accent_color.h"

#include <array>

namespace {
struct AccentRow {
    AccentColor accent;
    const char *name;
    QRgb seed;
};

// The rows must keep the order of the enum, because row uses the enum value as the index: green is
// 4 and takes the fifth row.
constexpr std::array<AccentRow, 6> accents{{
    {AccentColor::blue, "blue", 0xFF1565C0},
    {AccentColor::red, "red", 0xFFC62828},
    {AccentColor::fuchsia, "fuchsia", 0xFFC71585},
    {AccentColor::salmon, "salmon", 0xFF9B1B30},
    {AccentColor::green, "green", 0xFF2E7D32},
    {AccentColor::pine, "pine", 0xFF14532D},
}};

const AccentRow &row(AccentColor accent) { return accents[static_cast<std::size_t>(accent)]; }
}  // namespace

QString accentName(AccentColor accent) { return QString::fromLatin1(row(accent).name); }

// The match is case-sensitive, so "Blue" gives no value, just like an unknown or absent name.
std::optional<AccentColor> accentFromName(const std::optional<QString> &name) {
    if (!name)
        return std::nullopt;
    for (const AccentRow &entry : accents) {
        if (*name == QLatin1String(entry.name))
            return entry.accent;
    }
    return std::nullopt;
}

QRgb accentSeed(AccentColor accent) { return row(accent).seed; }

QString accentLabelKey(AccentColor accent) { return QStringLiteral("accent_") + accentName(accent); }
