/*
 * Checks the garland from its geometry up to finished pictures. The free functions for segments,
 * bulbs, power and look are called with plain times, so their results can be worked out by hand.
 * The widget test drives a Garland through a fake clock that the test advances itself. A pulse
 * start of -99 lies so far back that its pulse has died away, which makes it the value for no
 * pulse.
 */
#include "seasonal/frame_clock.h"
#include "seasonal/garland.h"

#include "fake_clock.h"
#include "reference_image.h"

#include <gtest/gtest.h>

#include <QPainter>

using seasonal::Garland;
using seasonal::GarlandBulb;

namespace {

TEST(Garland, SegmentsAndBulbsFollowTheWidth) {
    struct Case {
        double width;
        int segments;
    };
    // The counts fit width / 138, rounded, with at least 2 segments: 345 / 138 = 2.5 gives 3, 300
    // / 138 = 2.17 gives 2, and a width of 0 still gives 2. At eight bulbs a segment, 345 has 24.
    const Case cases[] = {{200, 2}, {207, 2}, {300, 2}, {345, 3}, {1380, 10}, {0, 2}};
    for (const Case &c : cases) {
        EXPECT_EQ(seasonal::garlandSegments(c.width), c.segments) << c.width;
        EXPECT_EQ(seasonal::garlandBulbs(c.width, 0, -99).size(), static_cast<std::size_t>(c.segments * 8)) << c.width;
    }
}

TEST(Garland, BulbColoursRepeatEverySixAcrossSegments) {
    // Entries 6 to 8 repeat entries 0 to 2: bulb 7 takes 7 % 6 = 1, which is 0xFFFFC46E.
    const QRgb expected[] = {0xFFFFD68C, 0xFFFFC46E, 0xFFFFD68C, 0xFFFF7860, 0xFFFFD68C, 0xFF78E1B4,
                             0xFFFFD68C, 0xFFFFC46E, 0xFFFFD68C};
    const std::vector<GarlandBulb> bulbs = seasonal::garlandBulbs(276, 0, -99);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(bulbs[static_cast<std::size_t>(k)].number, k);
        EXPECT_EQ(bulbs[static_cast<std::size_t>(k)].color.rgba(), expected[k]) << "bulb " << k;
    }
}

TEST(Garland, BulbsHangOnTheArcNeverAtItsEnds) {
    // At t = 0 the first segment's sway is 0: the bulbs sit on the Bézier
    // curve at the parameters 1/16 .. 15/16.
    const std::vector<GarlandBulb> bulbs = seasonal::garlandBulbs(276, 0, -99);
    const double span = 138;
    // A cubic with control points at 0, 0.3, 0.7 and 1 of the span, the inner two 30 down. The two
    // inner terms of y add up to 3 * 30 * q * r, hence 90 * q * r, which is 22.5 at the middle.
    const auto onCurve = [&](double q) {
        const double r = 1 - q;
        return QPointF(span * (3 * r * r * q * 0.3 + 3 * r * q * q * 0.7 + q * q * q), 90 * q * r);
    };
    struct Case {
        std::size_t bulb;
        double q;
    };
    // Bulb k of a segment sits at (2k + 1) / 16, so bulb 3 is at 7 / 16.
    for (const Case c : {Case{0, 1.0 / 16}, Case{3, 7.0 / 16}, Case{7, 15.0 / 16}}) {
        EXPECT_NEAR(bulbs[c.bulb].x, onCurve(c.q).x(), 1e-9) << c.bulb;
        EXPECT_NEAR(bulbs[c.bulb].y, onCurve(c.q).y(), 1e-9) << c.bulb;
    }
    EXPECT_GT(bulbs[0].x, 0);
    EXPECT_LT(bulbs[7].x, span);
    EXPECT_GT(bulbs[8].x, span) << "the second segment's first bulb";
}

TEST(Garland, PulseRunsDownTheString) {
    const double start = 2.0;
    // The power has a base that changes by itself, so the pulse is isolated by subtracting the
    // power of the same bulb at the same time without one.
    const auto pulse = [&](int k, double t) {
        return seasonal::garlandBulbPower(k, t, start) - seasonal::garlandBulbPower(k, t, -99);
    };
    struct Case {
        int bulb;
        double t;
        double pulse;
    };
    // Bulb 10 is reached 0.35 s after the start, which fits 0.035 s a bulb. From then on the pulse
    // decays as 0.6 * exp(-3.2 * age) and is cut to nothing by an age of 1.6 s, where the formula
    // alone would still give about 0.004.
    const Case cases[] = {
        {0, start + 0.0001, 0.6 * std::exp(-3.2 * 0.0001)},
        {1, start + 0.0001, 0.0},
        {10, start + 0.3499, 0.0},
        {10, start + 0.3501, 0.6 * std::exp(-3.2 * 0.0001)},
        {0, start + 1.0, 0.6 * std::exp(-3.2)},
        {0, start + 1.6, 0.0},
    };
    for (const Case &c : cases) {
        const double base = seasonal::garlandBulbPower(c.bulb, c.t, -99);
        // The sum of base and pulse is clamped to 0..1.25, so a bulb that is already bright shows
        // less than the full pulse.
        const double expected = std::clamp(base + c.pulse, 0.0, 1.25) - base;
        EXPECT_NEAR(pulse(c.bulb, c.t), expected, 1e-6) << "bulb " << c.bulb << " at " << c.t;
    }
    // Power stays within its bounds.
    for (int k = 0; k < 40; ++k)
        for (double t = start; t < start + 2; t += 0.1) {
            const double power = seasonal::garlandBulbPower(k, t, start);
            EXPECT_GE(power, 0.0);
            EXPECT_LE(power, 1.25);
        }
}

TEST(Garland, BulbLookAtItsPower) {
    const QColor coral = QColor::fromRgba(0xFFFF7860);
    struct Case {
        double power;
        bool dark;
        double large, small, highlight;
        QColor body;
    };
    // The glow alphas grow in proportion to the power: 0.34 * 1.25 = 0.425 for the large glow in
    // the dark theme, 0.26 * 1.25 = 0.325 in the light one. At power 0 the body keeps 55 % of its
    // colour: 255 * 0.55 = 140.
    const Case cases[] = {
        {1.25, true, 0.425, 0.6875, 0.95, coral},
        {1.25, false, 0.325, 0.6875, 0.95, coral},
        {1.0, true, 0.34, 0.55, 0.95, coral},
        {0.0, true, 0.0, 0.0, 0.25, QColor(140, 66, 53)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.power);
        const seasonal::GarlandBulbLook look = seasonal::garlandBulbLook(coral, c.power, c.dark);
        EXPECT_NEAR(look.largeGlowAlpha, c.large, 1e-9);
        EXPECT_NEAR(look.smallGlowAlpha, c.small, 1e-9);
        EXPECT_NEAR(look.highlightAlpha, c.highlight, 1e-9);
        EXPECT_EQ(look.body, c.body);
    }
}

TEST(Garland, NewLastMessageStartsAPulseAndTheSameOneDoesNot) {
    FakeClock clock;
    Garland garland(7, nullptr, clock);
    garland.resize(400, Garland::barHeight);
    garland.show();
    // The accessor is const, so the cast is needed to put the frame clock in the active state
    // whatever the state of the test process.
    const_cast<seasonal::FrameClock &>(garland.frameClock()).setApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(garland.pulseStart(), -99.0) << "opening shows no pulse";
    clock.advance(seasonal::FrameClock::period * 10);
    garland.setLastMessageId(7);
    EXPECT_EQ(garland.pulseStart(), -99.0);
    garland.setLastMessageId(8);
    // The pulse starts at the frame clock's own time: ten periods of 33 ms are 0.33 s.
    EXPECT_NEAR(garland.pulseStart(), 0.33, 1e-9);
    EXPECT_EQ(garland.height(), Garland::barHeight);
    EXPECT_TRUE(garland.testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The string at fixed clock times in both themes, against pictures made once and kept.
TEST(Garland, RendersLikeTheReferences) {
    struct Case {
        const char *name;
        bool dark;
        double t;
        double pulseStart;
    };
    // At t = 2.3 the pulse that began at 2.0 has reached bulbs 0 to 8, as 0.3 / 0.035 = 8.57.
    const Case cases[] = {
        {"garland_dark_still", true, 0.0, -99},
        {"garland_dark_pulse", true, 2.3, 2.0},
        {"garland_light_still", false, 0.0, -99},
        {"garland_light_t5", false, 5.0, -99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas(420, 70, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(c.dark ? QColor(0x12, 0x16, 0x1C) : QColor(0xF4, 0xF6, 0xF2));
        QPainter painter(&canvas);
        seasonal::paintGarland(painter, 420, c.t, c.pulseStart, c.dark);
        painter.end();
        EXPECT_TRUE(matchesReference(canvas, QString::fromLatin1(c.name)));
    }
}

} // namespace
