/*
 * Checks the arithmetic behind the drawn sound wave: levelOf turns a loudness in dBFS into a level
 * from 0 to 1, and waveBars condenses a list of levels into 40 whole numbers from 0 to 31.
 */
#include "platform/voice_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(VoiceLevels, LevelOfMapsMinusFiftyToZeroDbfsOntoZeroToOne) {
    struct Case {
        double dbfs;
        double level;
    };
    // Inside the range the level is (dbfs + 50) / 50, so -10 gives 40 / 50 = 0.8. Values beyond
    // either end are clamped, but infinities and NaN give 0, even positive infinity.
    const Case cases[] = {{-25, 0.5},
                          {3, 1},
                          {0, 1},
                          {-50, 0},
                          {-80, 0},
                          {-10, 0.8},
                          {-std::numeric_limits<double>::infinity(), 0},
                          {std::numeric_limits<double>::infinity(), 0},
                          {std::nan(""), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dbfs);
        EXPECT_DOUBLE_EQ(levelOf(c.dbfs), c.level);
    }
}

TEST(VoiceLevels, WaveBarsShareTheSamplesOutAndScaleTheLoudestTo31) {
    EXPECT_TRUE(waveBars({}).isEmpty());
    // Bars are relative to the loudest one, so a constant 0.4 fills them all.
    EXPECT_EQ(waveBars(QList<double>(20, 0.4)), QList<int>(40, 31));
    // With silence the loudest mean is 0, and scaling must not divide by it.
    EXPECT_EQ(waveBars(QList<double>(7, 0.0)), QList<int>(40, 0));

    // 100 samples: bar 0 takes samples 0-1, bar 1 samples 2-4, bar 39 samples 97-99.
    QList<double> levels(100, 0.0);
    levels[0] = 0.2;
    levels[1] = 0.4; // bar 0: mean 0.3
    levels[2] = levels[3] = levels[4] = 0.6; // bar 1: mean 0.6, the loudest
    levels[97] = 0.6; // bar 39: mean 0.2
    const QList<int> bars = waveBars(levels);
    ASSERT_EQ(bars.size(), 40);
    EXPECT_EQ(bars[0], 16); // 0.3 / 0.6 * 31 = 15.5, halves away from zero
    EXPECT_EQ(bars[1], 31);
    EXPECT_EQ(bars[39], 10); // 0.2 / 0.6 * 31 = 10.33
    EXPECT_EQ(bars[2], 0);

    // One sample repeats in every bar.
    EXPECT_EQ(waveBars({0.01}), QList<int>(40, 31));
}

} // namespace
