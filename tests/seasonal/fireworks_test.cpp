/*
 * Checks the fireworks from their data to the finished picture: the random shells, the strength of
 * the backdrop, the discs of one shell over time, the widget under reduced motion, and whole
 * frames against kept pictures. Times run from 0 to 7; fireworksDiscs and paintFireworks take them
 * as progress, divided by 7, while fireworksBackdropAlpha takes the time itself. Random shells
 * come from fixed seeds, so each run sees the same ones.
 */
#include "seasonal/fireworks.h"

#include "reference_image.h"
#include "toolkit/theme.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

using seasonal::Fireworks;
using seasonal::FireworksShell;
using seasonal::FireworksSpark;

namespace {

// The reference pictures are painted from these shells too, so drawing the random numbers in
// another order changes the pictures as well.
std::vector<FireworksShell> seededShells() {
    QRandomGenerator random(2027);
    return seasonal::makeFireworksShells(random);
}

TEST(Fireworks, ShellsFollowTheirRules) {
    const std::vector<FireworksShell> shells = seededShells();
    ASSERT_EQ(shells.size(), 9u);
    // Six colours, then the first three again for shells 6 to 8.
    const QRgb palette[] = {0xFFFFCF6B, 0xFFFF6A5C, 0xFF7CF0B4, 0xFF6FB8FF, 0xFFE79BFF, 0xFFFFF1CF,
                            0xFFFFCF6B, 0xFFFF6A5C, 0xFF7CF0B4};
    for (std::size_t i = 0; i < shells.size(); ++i) {
        SCOPED_TRACE(i);
        const FireworksShell &shell = shells[i];
        EXPECT_EQ(shell.color.rgba(), palette[i]);
        // Shell i starts within 0.2 after 0.52 * i, the last one between 4.16 and 4.36. More than
        // 0.32 lies between two starts, so the vector is in launch order.
        EXPECT_GE(shell.start, 0.52 * i);
        EXPECT_LT(shell.start, 0.52 * i + 0.2);
        // The position is a share of the area, with y counted from the top: in 800 by 600, x lies
        // between 112 and 688 and y between 72 and 276.
        EXPECT_GE(shell.x, 0.14);
        EXPECT_LT(shell.x, 0.86);
        EXPECT_GE(shell.y, 0.12);
        EXPECT_LT(shell.y, 0.46);
        ASSERT_EQ(shell.sparks.size(), 120u);
        for (const FireworksSpark &spark : shell.sparks) {
            EXPECT_GE(spark.life, 1.35);
            EXPECT_LT(spark.life, 2.25);
            EXPECT_LE(spark.radial, 1.08);
        }
    }
    QRandomGenerator other(2028);
    EXPECT_NE(seasonal::makeFireworksShells(other)[0].x, shells[0].x);
}

TEST(Fireworks, BackdropDarkensAndLightens) {
    struct Case {
        double t;
        double share;
    };
    for (const Case c : {Case{0, 0}, Case{0.25, 0.5}, Case{0.5, 1}, Case{3, 1}, Case{6.4, 0.5}, Case{7, 0}}) {
        // The flag picks the full strength and the time a share of it: at 0.25, half of 0.24 is
        // 0.12 and half of 0.58 is 0.29.
        EXPECT_NEAR(seasonal::fireworksBackdropAlpha(c.t, true), 0.24 * c.share, 1e-9) << c.t;
        EXPECT_NEAR(seasonal::fireworksBackdropAlpha(c.t, false), 0.58 * c.share, 1e-9) << c.t;
    }
}

TEST(Fireworks, ShellRisesThenBurstsThenEnds) {
    // Built by hand with a single spark and start 0, so that each disc can be counted and worked
    // out.
    FireworksShell shell;
    shell.x = 0.5;
    shell.y = 0.25;
    shell.start = 0.0;
    shell.scale = 1.3;
    shell.color = QColor::fromRgba(0xFF6FB8FF);
    shell.sparks = {{0.0, 1.08, 1.5, 0.0}};
    const std::vector<FireworksShell> shells{shell};
    const QSizeF area(800, 600);
    const auto at = [&](double t) { return seasonal::fireworksDiscs(shells, t / 7.0, area); };

    // Rising: one rocket disc at the bottom edge at launch, sixteen trail discs later.
    ASSERT_EQ(at(0).size(), 1u);
    // Entry 3 is the top edge of the disc; adding its radius of 3.4 gives the centre, at the
    // bottom of the 600 high area.
    EXPECT_NEAR(at(0).transforms()[0][3] + 3.4, 600, 1e-3);
    EXPECT_EQ(at(0.5).size(), 16u);
    // Just after the burst: glow (2.3 R = 414), core (0.3 R = 54), halo and head of the spark.
    const seasonal::Discs burst = at(0.76);
    ASSERT_EQ(burst.size(), 4u);
    // Entry 0 scales a disc of radius 32, so the radius is that entry times 32. R is 180 in this
    // area.
    EXPECT_NEAR(burst.transforms()[0][0] * 32, 414, 1e-3);
    EXPECT_NEAR(burst.transforms()[1][0] * 32, 54, 1e-3);
    // Later, the spark's eight trail points and its halo, without the core.
    EXPECT_EQ(at(0.75 + 0.5).size(), 1u + 1u + 8u);
    // The spark is gone once g exceeds its life; the glow has faded by 1.1.
    EXPECT_EQ(at(0.75 + 1.51).size(), 0u);
    // Its head ends about 252 from the centre before sinking.
    const seasonal::Discs late = at(0.75 + 1.49);
    ASSERT_GE(late.size(), 2u);
    // Left edge plus radius gives the centre of the head; 400 is the burst's x, half of 800.
    const double headX = late.transforms()[1][2] + late.transforms()[1][0] * 32;
    // 1.3 * 180 * 1.08 is 252.72, the full reach; at 1.49 after the burst about 98 % of it is
    // covered, or 247.5.
    EXPECT_NEAR(headX - 400, 1.3 * 180 * 1.08 * (1 - std::exp(-2.6 * 1.49)), 1e-2);
    EXPECT_GT(headX - 400, 240);
}

TEST(Fireworks, ReducedMotionEndsTheShowAfterTheFrame) {
    // The theme is shared by the whole process, so it is put back at the end. Only EXPECTs stand
    // between: an ASSERT that failed would skip the restore.
    const toolkit::Theme saved = toolkit::Theme::current();
    toolkit::Theme theme = saved;
    theme.setReduceMotion(true);
    toolkit::Theme::setCurrent(theme);
    int done = 0;
    Fireworks show([&] { ++done; });
    show.resize(400, 300);
    show.show();
    // show() must not call back itself; the call comes from the event loop, once, with the
    // progress still at 0.
    EXPECT_EQ(done, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(show.progress(), 0.0);
    toolkit::Theme::setCurrent(saved);
}

// The show at fixed progress in both themes, against pictures made once and kept.
TEST(Fireworks, RendersLikeTheReferences) {
    struct Case {
        const char *name;
        double t;
        bool dark;
    };
    const std::vector<FireworksShell> shells = seededShells();
    for (const Case c : {Case{"fireworks_dark_t1.6", 1.6, true}, Case{"fireworks_light_t3", 3.0, false}}) {
        SCOPED_TRACE(c.name);
        QImage canvas(480, 320, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(c.dark ? QColor(0x12, 0x16, 0x1C) : QColor(0xF4, 0xF6, 0xF2));
        QPainter painter(&canvas);
        seasonal::paintFireworks(painter, canvas.size(), shells, c.t / 7.0, c.dark);
        // The painter has to finish before the image is read for the comparison.
        painter.end();
        EXPECT_TRUE(matchesReference(canvas, QString::fromLatin1(c.name)));
    }
}

} // namespace
