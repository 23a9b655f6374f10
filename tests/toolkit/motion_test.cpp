#include "toolkit/fade.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"

#include "run_task.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QObject>
#include <QWidget>

using namespace toolkit;
using namespace std::chrono_literals;

TEST(Motion, ReducedMotionJumpsToTheEndValue) {
    for (bool reduce : {true, false}) {
        Theme theme = Theme::current();
        theme.setReduceMotion(reduce);
        Theme::setCurrent(theme);
        QObject owner;
        QList<double> seen;
        const auto *animation =
            motion::animate(&owner, 0.0, 1.0, 40ms, [&](const QVariant &v) { seen << v.toDouble(); });
        EXPECT_EQ(animation == nullptr, reduce);
        if (reduce)
            EXPECT_EQ(seen, QList<double>({1.0}));
        else
            EXPECT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last() == 1.0; }, 2s));
    }
    // A zero duration is no animation either, with or without the setting.
    QObject owner;
    double value = 0;
    motion::animate(&owner, 0.0, 5.0, 0ms, [&](const QVariant &v) { value = v.toDouble(); });
    EXPECT_EQ(value, 5.0);
    Theme::setCurrent(Theme());
}

TEST(Motion, AFadeShowsAtOnceHidesAtItsEndAndTurnsBackFromWhereItIs) {
    QWidget window;
    auto *bar = new QWidget(&window);
    window.show();
    const auto opacity = [bar] {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(bar->graphicsEffect());
        return effect && effect->isEnabled() ? effect->opacity() : 1.0;
    };

    // Out: still there while it fades, gone at the end, drawn plainly again.
    motion::fadeVisible(bar, false, 120ms);
    EXPECT_TRUE(bar->isVisible()) << "it fades before it goes";
    ASSERT_TRUE(waitUntil([bar] { return bar->isHidden(); }, 2s));
    EXPECT_FALSE(bar->graphicsEffect()->isEnabled());
    // Asking again for where it stands changes nothing.
    motion::fadeVisible(bar, false, 120ms);
    EXPECT_TRUE(bar->isHidden());

    // In: shown at once, opaque at the end.
    motion::fadeVisible(bar, true, 120ms);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_LT(opacity(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return opacity() == 1.0; }, 2s));

    // Turned back half-way out: it stays, from the opacity it had reached.
    motion::fadeVisible(bar, false, 400ms);
    ASSERT_TRUE(waitUntil([&] { return opacity() < 0.8; }, 2s));
    const qreal reached = opacity();
    motion::fadeVisible(bar, true, 400ms);
    EXPECT_NEAR(opacity(), reached, 0.1);
    runEventsFor(600ms);
    EXPECT_TRUE(bar->isVisible()) << "the fade out that was turned back hid the bar";
    EXPECT_EQ(opacity(), 1.0);

    // With reduced motion, at once.
    Theme theme = Theme::current();
    theme.setReduceMotion(true);
    Theme::setCurrent(theme);
    motion::fadeVisible(bar, false);
    EXPECT_TRUE(bar->isHidden());
    motion::fadeVisible(bar, true);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(opacity(), 1.0);
    Theme::setCurrent(Theme());
}
