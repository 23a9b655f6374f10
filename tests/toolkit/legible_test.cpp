/*
 * Checks toolkit::legibleOn() against a contrast ratio computed here independently. The cases
 * cover text that has to move lighter or darker, text that already passes and comes back
 * unchanged, and ratios that no tone can reach.
 */
#include "toolkit/color/legible.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The contrast ratio as the accessibility guidelines define it, from the
// colours' relative luminance.
double contrast(const QColor &a, const QColor &b) {
    auto luminance = [](const QColor &c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Equal colours give 1, and white on black gives 1.05 / 0.05 = 21; the order of the arguments
    // does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct ReadingCase {
    const char *what;
    QColor text;
    QColor background;
    double ratio;
    bool lighter;  // which way the text has to move
};

TEST(Legible, MovesTheTextAwayFromItsBackgroundJustEnough) {
    // On the middle grey white reaches only about 3.9 and black about 5.3, so 4.5 forces the text
    // darker although it starts lighter than its background.
    const ReadingCase cases[] = {
        {"primary on its own light tint", QColor(0x1565c0), QColor(0xd4e1f5), 4.5, false},
        {"pale pink on dark orange", QColor(0xffdece), QColor(0xa64c00), 5.5, true},
        {"half-transparent dark text on light grey", QColor(0x19, 0x1c, 0x21, 128), QColor(0xe1e2ea), 4.5, false},
        {"light blue icon on a strong blue", QColor(0x4fc3f7), QColor(0x1565c0), 3.0, true},
        {"light grey on a middle grey, which only darker text can pass", QColor(0x8a8a8a), QColor(0x808080), 4.5, false},
        {"dark text on a dark surface", QColor(0x303040), QColor(0x1a1a22), 4.5, true},
    };
    for (const ReadingCase &c : cases) {
        SCOPED_TRACE(c.what);
        const QColor answer = toolkit::legibleOn(c.text, c.background, c.ratio);
        // The answer is opaque even for half-transparent text.
        EXPECT_EQ(answer.alpha(), 255);
        EXPECT_GE(contrast(answer, c.background), c.ratio);
        // No further from the background than needed.
        const QColor shown = toolkit::composite(c.text, c.background);
        // The direction is judged from the text as it looks once blended over the background, not
        // from its raw colour.
        EXPECT_EQ(answer.lightness() > shown.lightness(), c.lighter);
        // For a ratio of 4.5 the answer has to land from 4.5 to just under 4.95.
        EXPECT_LT(contrast(answer, c.background), c.ratio * 1.1);
    }
}

TEST(Legible, KeepsATextThatAlreadyStandsOut) {
    for (const auto &[text, background] : {std::pair{QColor(0x191c21), QColor(0xffffff)},
                                           std::pair{QColor(0xffffff), QColor(0x1565c0)},
                                           std::pair{QColor(0xe2e2e9), QColor(0x111318)}})
        EXPECT_EQ(toolkit::legibleOn(text, background), text) << text.name().toStdString();
}

// Past what any tone can reach: the farthest one, white or black.
TEST(Legible, GivesTheFarthestToneWhereNoneReachesTheRatio) {
    // White on this orange comes to about 5.7 and black on this grey to about 5.3, both short of
    // 7.
    EXPECT_EQ(toolkit::legibleOn(QColor(0xffdece), QColor(0xa64c00), 7.0), QColor(Qt::white));
    EXPECT_EQ(toolkit::legibleOn(QColor(0x5a5a5a), QColor(0x808080), 7.0), QColor(Qt::black));
}

} // namespace
