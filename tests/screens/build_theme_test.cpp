/*
 * Builds light and dark themes per accent and compares roles of their colour schemes with the
 * accent's seed. Five accents must carry the seed into the scheme itself, while salmon must keep
 * primaries that differ from its seed.
 */
#include "screens/root/build_theme.h"

#include <gtest/gtest.h>

using toolkit::ColorRole;

TEST(BuildTheme, AccentOverridesInLightAndDark) {
    for (const AccentColor accent : {AccentColor::blue, AccentColor::red, AccentColor::fuchsia, AccentColor::green,
                                     AccentColor::pine}) {
        const QRgb seed = accentSeed(accent);
        const auto light = buildTheme(false, accent, false);
        const auto dark = buildTheme(true, accent, true);
        SCOPED_TRACE(accentName(accent).toStdString());
        EXPECT_FALSE(light.dark());
        EXPECT_TRUE(dark.dark());
        EXPECT_TRUE(dark.reduceMotion());
        EXPECT_EQ(light.scheme()[ColorRole::primary], seed);
        EXPECT_EQ(light.scheme()[ColorRole::onPrimary], qRgb(255, 255, 255));
        // In dark themes the text on the primary is black, while the container keeps the seed and
        // white text in both modes.
        EXPECT_EQ(dark.scheme()[ColorRole::onPrimary], qRgb(0, 0, 0));
        EXPECT_EQ(dark.scheme()[ColorRole::onSurface], qRgb(255, 255, 255));
        for (const auto &theme : {light, dark}) {
            EXPECT_EQ(theme.scheme()[ColorRole::primaryContainer], seed);
            EXPECT_EQ(theme.scheme()[ColorRole::onPrimaryContainer], qRgb(255, 255, 255));
        }
    }
    // Blue (21, 101, 192) 35 % of the way towards white.
    EXPECT_EQ(buildTheme(true, AccentColor::blue, false).scheme()[ColorRole::primary], qRgb(103, 155, 214));
}

TEST(BuildTheme, SalmonKeepsTheGeneratedPrimaries) {
    const auto light = buildTheme(false, AccentColor::salmon, false);
    const auto dark = buildTheme(true, AccentColor::salmon, false);
    EXPECT_NE(light.scheme()[ColorRole::primary], accentSeed(AccentColor::salmon));
    EXPECT_NE(dark.scheme()[ColorRole::primaryContainer], accentSeed(AccentColor::salmon));
    EXPECT_EQ(dark.scheme()[ColorRole::onSurface], qRgb(255, 255, 255));
    EXPECT_NE(light.scheme()[ColorRole::onSurface], qRgb(255, 255, 255));
}
